// CommandText.hpp - a command shown for copying, wrapped only between its words.
#pragma once

#include "viewer/WrappingTextLabel.hpp"

namespace postlark {

/// Selectable plain text for a shell command: lines break only at its spaces, never inside a URL
/// or a token (a word joiner follows every other character), unless one word alone is wider than
/// the box. Copying, dragging and the accessible name give the command exactly, without the
/// joiners.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class CommandText final : public WrappingTextLabel {
    Q_OBJECT

public:
    explicit CommandText(QWidget* parent = nullptr);

    QString command() const { return command_; }
    void setCommand(const QString& command);

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    QString command_;
};

} // namespace postlark
