// MessageDetailStandIn.hpp - a plain summary of the selected message until the message viewer takes its
// place.
#pragma once

#include "window/MessageDetailPane.hpp"

#include <QWidget>

class QLabel;

namespace postlark {

class ElidedLabel;

/// The detail column's message pane while no viewer is plugged in: the subject, the sender and the
/// preview of the message it is handed, all as plain text. It reads only the record it is given.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class MessageDetailStandIn final : public QWidget, public MessageDetailPane {
    Q_OBJECT

public:
    explicit MessageDetailStandIn(QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    void show(const MessagePtr& message) override;

    const MessagePtr& message() const { return message_; }

private:
    MessagePtr message_;
    ElidedLabel* subject_;
    ElidedLabel* sender_;
    QLabel* preview_;
};

} // namespace postlark
