// PlainText.cpp - shows text from mail and the outside world literally in widgets.
#include "widgets/PlainText.hpp"

#include "text/OutsideText.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

namespace postlark {

namespace {

QString shown(const QString& text, OutsideText::LineBreaks breaks) {
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    const auto count = static_cast<std::size_t>(text.size());
    // Most texts need nothing: they are shared, not copied.
    if (!OutsideText::needsChange(units, count, breaks))
        return text;
    QString copy = text;
    OutsideText::makeShown(reinterpret_cast<char16_t*>(copy.data()), count, breaks);
    return copy;
}

} // namespace

QString PlainText::singleLine(const QString& text) {
    return shown(text, OutsideText::LineBreaks::asSpaces);
}

QString PlainText::multiLine(const QString& text) {
    return shown(text, OutsideText::LineBreaks::kept);
}

QString PlainText::mnemonicSafe(const QString& text) {
    QString safe = singleLine(text);
    safe.replace(u'&', QStringLiteral("&&"));
    return safe;
}

QString PlainText::toolTip(const QString& text) {
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(multiLine(text), Qt::WhiteSpaceNormal);
}

void PlainText::setLabelText(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(multiLine(text));
}

void PlainText::setToolTip(QWidget* widget, const QString& text) {
    widget->setToolTip(toolTip(text));
    // Without a description of its own, a screen reader would be served the tooltip's markup.
    widget->setAccessibleDescription(singleLine(text));
}

void PlainText::setButtonText(QAbstractButton* button, const QString& text) {
    button->setText(mnemonicSafe(text));
}

void PlainText::setActionText(QAction* action, const QString& text) {
    action->setText(mnemonicSafe(text));
}

void PlainText::setMessageBoxText(QMessageBox* box, const QString& text, const QString& informativeText) {
    box->setTextFormat(Qt::PlainText);
    box->setText(singleLine(text));
    box->setInformativeText(multiLine(informativeText));
    // The informative label guesses rich text whatever the box's own format; Qt names it stably.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
}

} // namespace postlark
