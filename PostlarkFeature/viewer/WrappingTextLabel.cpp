// WrappingTextLabel.cpp - selectable plain mail text that wraps anywhere instead of widening.
#include "viewer/WrappingTextLabel.hpp"

#include "window/PlainText.hpp"
#include "window/WrappingLabel.hpp"

#include <QWheelEvent>

#include <cmath>

namespace postlark {

// Returns the text unchanged when it has at most displayLimit UTF-16 units. Otherwise it keeps the
// first displayLimit units and adds "…". For example, with 3000 units and a surrogate pair
// starting at index 2047, the lone high half is dropped, leaving 2047 units plus the ellipsis.
QString WrappingTextLabel::capped(const QString& text) {
    if (text.size() <= displayLimit)
        return text;
    QString shown = text.left(displayLimit);
    // The text is longer than displayLimit here, so the cut string is not empty and back() is
    // valid.
    if (shown.back().isHighSurrogate())
        shown.chop(1);
    shown.append(u'…');
    return shown;
}

// The transparent Base colour and the viewport with no auto-fill let the parent's background show
// through. Wrapping breaks at spaces where it can, and inside a word only when the word is wider
// than the line.
void WrappingTextLabel::makeReadOnlyText(QPlainTextEdit* edit, qreal margin) {
    edit->setReadOnly(true);
    edit->setUndoRedoEnabled(false);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setBackgroundVisible(false);
    edit->viewport()->setAutoFillBackground(false);
    QPalette colours = edit->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(colours);
    edit->document()->setDocumentMargin(margin);
    edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

WrappingTextLabel::WrappingTextLabel(QWidget* parent) : QPlainTextEdit(parent) {
    makeReadOnlyText(this, 0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height-for-width flag makes layouts call heightForWidth, so the label grows taller as
    // its row gets narrower.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setSelectable(true);
}

void WrappingTextLabel::setText(const QString& text) {
    // Skips a second layout for the same text. A call with matching text still goes through while
    // nothing is drawn yet.
    if (text == text_ && !document()->isEmpty())
        return;
    text_ = text;
    // The cached height belongs to the old text.
    cachedWidth_ = -1;
    // The limit is applied after the PlainText conversion, so it counts what is drawn.
    setPlainText(capped(PlainText::multiLine(text)));
    // The accessible name comes from the raw text, cut at displayLimit with no ellipsis.
    setAccessibleName(text.left(displayLimit));
    updateGeometry();
}

void WrappingTextLabel::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    viewport()->setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void WrappingTextLabel::setTextColour(const QColor& colour) {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, colour);
    setPalette(colours);
}

int WrappingTextLabel::heightForWidth(int width) const {
    // The cache is mutable so this const override can fill it. A font change or new text resets it
    // to -1.
    if (width == cachedWidth_)
        return cachedHeight_;
    const qreal height = WrappingLabel::wrappedHeight(toPlainText(), font(), width - 4);
    cachedWidth_ = width;
    // The result is at least one font line, plus 2. For example, a measured height of 33.2 at a
    // font height of 16 gives ceil 34, then 36.
    cachedHeight_ = std::max(fontMetrics().height(), int(std::ceil(height))) + 2;
    return cachedHeight_;
}

QSize WrappingTextLabel::sizeHint() const {
    // The one-line width: the layout then wraps when the row offers less.
    const int width = fontMetrics().horizontalAdvance(toPlainText().section(u'\n', 0, 0)) + 8;
    return {std::min(width, 4096), heightForWidth(width)};
}

QSize WrappingTextLabel::minimumSizeHint() const {
    // Four average characters wide and one line tall, so the column can shrink and the text wraps
    // instead.
    return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()};
}

void WrappingTextLabel::wheelEvent(QWheelEvent* event) {
    // Ignoring the event lets it pass to the parent, so the surrounding view scrolls (the label
    // has no scroll bars).
    event->ignore();
}

void WrappingTextLabel::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        cachedWidth_ = -1;
        updateGeometry();
    }
}

void WrappingTextLabel::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const int wanted = heightForWidth(width());
    // Asks the layout again when the new width needs another height. Otherwise a narrower width
    // would clip the wrapped lines.
    if (wanted != height())
        updateGeometry();
}

} // namespace postlark
