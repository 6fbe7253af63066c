// ConfirmationAlert.hpp - the window's "are you sure" box: plain texts, "Cancel" and one destructive button.
#pragma once

#include <QString>

class QMessageBox;
class QPushButton;
class QWidget;

namespace postlark {

/// Builds the confirmation boxes of the main window: a warning box with a plain title and message
/// (names in them are mail text), "Cancel" as default and escape button (a stray Return never
/// destroys anything) and the destructive button with `QMessageBox::DestructiveRole`, dark like its
/// parent, deleted when closed. The caller shows it with `open()` (window-modal, no nested loop).
///
/// Threading: main thread. Ownership: the box is a child of `parent` and deletes itself on close.
/// Errors: none.
struct ConfirmationAlert {
    static QMessageBox* make(QWidget* parent, const QString& title, const QString& message,
                             const QString& destructiveTitle);
    static QPushButton* cancelButton(const QMessageBox* box);
    static QPushButton* destructiveButton(const QMessageBox* box);
    /// Whether the box was closed by its destructive button.
    static bool confirmed(const QMessageBox* box);
};

} // namespace postlark
