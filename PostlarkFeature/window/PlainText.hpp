// PlainText.hpp - shows text from mail and the outside world literally in widgets.
#pragma once

#include <QString>

class QAbstractButton;
class QAction;
class QLabel;
class QMessageBox;
class QWidget;

namespace postlark {

/// Mailbox names, tags, subjects and system error texts are never markup or mnemonics: labels get
/// `Qt::PlainText`, tooltips are escaped (a tooltip guesses rich text otherwise), action and button
/// texts get "&" doubled and TAB, CR and LF made spaces (a TAB opens the shortcut column of a
/// menu item), and several values go into a template in one pass (a value holding "%2" is never
/// substituted again).
///
/// Threading: main thread for the widget setters, any thread for the pure functions. Ownership: the
/// widgets stay their owners'. Errors: none.
struct PlainText {
    /// `text` with TAB, CR, LF, U+2028 and U+2029 made spaces, for slots that show one line.
    static QString singleLine(const QString& text);
    /// `text` as an action or button text: one line, every "&" doubled.
    static QString mnemonicSafe(const QString& text);
    /// `text` as a tooltip that shows literally; empty stays empty so no tooltip appears.
    static QString toolTip(const QString& text);
    /// `pattern` with %1, %2, ... replaced by `values` (texts; format numbers first) in one pass,
    /// so a value holding "%2" stays as it is.
    template <typename... Values> static QString format(const QString& pattern, const Values&... values) {
        return pattern.arg(values...);
    }

    static void setLabelText(QLabel* label, const QString& text);
    static void setToolTip(QWidget* widget, const QString& text);
    static void setButtonText(QAbstractButton* button, const QString& text);
    static void setActionText(QAction* action, const QString& text);
    /// The box's main and informative texts, both plain.
    static void setMessageBoxText(QMessageBox* box, const QString& text, const QString& informativeText = {});
};

} // namespace postlark
