// PlainText.cpp - shows text from mail and the outside world literally in widgets.
#include "window/PlainText.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

namespace postlark {

QString PlainText::singleLine(const QString& text) {
    QString line = text;
    // Each UTF-16 unit is replaced in place, so the length never changes, and every other
    // character is kept.
    for (QChar& c : line) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\r' || u == u'\n' || u == 0x2028 || u == 0x2029)
            c = u' ';
    }
    return line;
}

QString PlainText::mnemonicSafe(const QString& text) {
    QString safe = singleLine(text);
    // Runs after `singleLine`, so the result is one line; "Tom & Jerry" becomes "Tom && Jerry",
    // which shows a single literal "&".
    safe.replace(u'&', QStringLiteral("&&"));
    return safe;
}

QString PlainText::toolTip(const QString& text) {
    // An empty text returns empty, so no tooltip appears. Any other text has its markup characters
    // escaped, with normal whitespace handling.
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void PlainText::setLabelText(QLabel* label, const QString& text) {
    // The format is set before the text, so a text that looks like markup is never treated as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

void PlainText::setToolTip(QWidget* widget, const QString& text) {
    widget->setToolTip(toolTip(text));
}

void PlainText::setButtonText(QAbstractButton* button, const QString& text) {
    button->setText(mnemonicSafe(text));
}

void PlainText::setActionText(QAction* action, const QString& text) {
    action->setText(mnemonicSafe(text));
}

void PlainText::setMessageBoxText(QMessageBox* box, const QString& text, const QString& informativeText) {
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(informativeText);
    // The informative label guesses rich text whatever the box's own format; Qt names it stably.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
}

} // namespace postlark
