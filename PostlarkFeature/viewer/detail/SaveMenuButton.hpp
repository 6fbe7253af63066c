// SaveMenuButton.hpp - the Save menu of the detail column: four export formats.
#pragma once

#include "model/EmailMessage.hpp"

#include <QPointer>
#include <QToolButton>

namespace postlark {

class InboxViewModel;

/// An instant-popup button whose face is drawn here (download symbol and "Save", a rule, a chevron
/// on a rounded plate) and whose menu lists HTML, Text, Headers and Raw. Choosing one hands the
/// shown message and the format to `MessageOperations::exportMessage`, through a QPointer, so nothing
/// happens once the view model is gone; the view model reports the outcome.
///
/// Threading: main thread. Ownership: a QObject child of its parent; owns its menu. Errors: none.
class SaveMenuButton : public QToolButton {
    Q_OBJECT

public:
    explicit SaveMenuButton(InboxViewModel& model, QWidget* parent = nullptr);

    void setMessage(const MessagePtr& message) { message_ = message; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<InboxViewModel> model_;
    MessagePtr message_;
};

} // namespace postlark
