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
/// texts get "&" doubled, and several values go into a template in one pass (a value holding "%2"
/// is never substituted again). What an outside text shows as, controls and direction overrides
/// included, is `OutsideText`'s rule: `singleLine` for titles, one-line slots, cells, menus and
/// alerts (a TAB would open the shortcut column of a menu item), `multiLine` where a slot shows
/// the text's own lines.
///
/// Threading: main thread for the widget setters, any thread for the pure functions. Ownership: the
/// widgets stay their owners'. Errors: none.
struct PlainText {
    /// `text` as a slot of one line shows it: line breaks, TAB, NUL and other controls made spaces,
    /// direction controls made visible marks (`OutsideText`). The same length as `text`.
    static QString singleLine(const QString& text);
    /// As `singleLine`, but CR, LF, U+2028 and U+2029 stay, for slots that show several lines.
    static QString multiLine(const QString& text);
    /// `text` as an action or button text: one line, every "&" doubled.
    static QString mnemonicSafe(const QString& text);
    /// `text` as a tooltip that shows literally (its own lines kept); empty stays empty so no
    /// tooltip appears.
    static QString toolTip(const QString& text);
    /// `pattern` with %1, %2, ... replaced by `values` (texts; format numbers first) in one pass,
    /// so a value holding "%2" stays as it is; each value is made one line, as it comes from outside.
    template <typename... Values> static QString format(const QString& pattern, const Values&... values) {
        return pattern.arg(singleLine(values)...);
    }

    /// The label's text, plain, with its own lines (`multiLine`).
    static void setLabelText(QLabel* label, const QString& text);
    /// The tooltip as `toolTip` makes it, and the same words, one line and plain, as the widget's
    /// accessible description (Qt would otherwise serve the tooltip's markup).
    static void setToolTip(QWidget* widget, const QString& text);
    static void setButtonText(QAbstractButton* button, const QString& text);
    static void setActionText(QAction* action, const QString& text);
    /// The box's main text as one line and its informative text with its own lines, both plain.
    static void setMessageBoxText(QMessageBox* box, const QString& text, const QString& informativeText = {});
};

} // namespace postlark
