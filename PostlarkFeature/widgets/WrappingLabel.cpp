// WrappingLabel.cpp - plain text that wraps onto as many lines as it needs, breaking long words.
#include "widgets/WrappingLabel.hpp"

#include "widgets/PlainText.hpp"

#include <QEvent>
#include <QTextLayout>
#include <QWheelEvent>

#include <cmath>
#include <functional>

namespace postlark {

namespace {

/// Lays `text` out in lines of `width` and hands each line to `visit`; returns the height taken.
qreal layOut(const QString& text, const QFont& font, qreal width, Qt::Alignment alignment,
             const std::function<void(const QTextLine&)>& visit) {
    // Lays the text out directly rather than through a text document.
    // `WrapAtWordBoundaryOrAnywhere` breaks inside a word only when the word alone does not fit
    // the line.
    QTextLayout layout(text, font);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Keeps the line width positive when a caller passes zero or less, as `heightForWidth`
        // does for widths under 4.
        line.setLineWidth(std::max<qreal>(1, width));
        // Lines are stacked top to bottom at the running height, which is also the total returned.
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    // Visits lines only after `endLayout`, once every line's position is final.
    if (visit)
        for (int i = 0; i < layout.lineCount(); ++i)
            visit(layout.lineAt(i));
    return height;
}

/// The height `text` in `font` takes when wrapped at `width`.
qreal wrappedHeight(const QString& text, const QFont& font, qreal width) {
    // The alignment moves lines sideways only; the height is the same for every one.
    return layOut(text, font, width, Qt::AlignLeft, {});
}

} // namespace

// Counts UTF-16 units. For example, 3000 units keep the first 2048; if the last kept unit opens a
// surrogate pair it is dropped, so no half character shows, and then "…" is appended.
QString WrappingLabel::capped(const QString& text) {
    if (text.size() <= displayLimit)
        return text;
    QString shown = text.left(displayLimit);
    if (shown.back().isHighSurrogate())
        shown.chop(1);
    shown.append(u'…');
    return shown;
}

void WrappingLabel::makeReadOnlyText(QPlainTextEdit* edit, qreal margin) {
    edit->setReadOnly(true);
    edit->setUndoRedoEnabled(false);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setBackgroundVisible(false);
    edit->viewport()->setAutoFillBackground(false);
    QPalette colours = edit->palette();
    // A transparent Base lets whatever lies behind the edit show through.
    colours.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(colours);
    edit->document()->setDocumentMargin(margin);
    edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both scroll bars off, the edit's height has to come from its owner's layout.
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

WrappingLabel::WrappingLabel(QWidget* parent) : QPlainTextEdit(parent) {
    makeReadOnlyText(this, 0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width in the policy makes layouts call `heightForWidth` with the width they
    // offer.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setSelectable(true);
}

void WrappingLabel::setText(const QString& text) {
    // The empty-document check lets a call with the current text still apply while nothing is
    // shown, as with the empty text a new label starts with.
    if (text == text_ && !document()->isEmpty())
        return;
    text_ = text;
    // The cached height belongs to the old text.
    cachedWidth_ = -1;
    setPlainText(capped(PlainText::multiLine(text)));
    // The accessible name is the raw text cut at `displayLimit`, without the `multiLine`
    // conversion or the ellipsis.
    setAccessibleName(text.left(displayLimit));
    updateGeometry();
}

void WrappingLabel::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    viewport()->setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void WrappingLabel::setTextColour(const QColor& colour) {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, colour);
    setPalette(colours);
}

Qt::Alignment WrappingLabel::alignment() const {
    return document()->defaultTextOption().alignment();
}

void WrappingLabel::setAlignment(Qt::Alignment alignment) {
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
}

// Uses the displayed text and the current alignment at the full `width`, without the 4 that
// `heightForWidth` takes off.
QStringList WrappingLabel::lines(int width) const {
    const QString shown = toPlainText();
    QStringList result;
    layOut(shown, font(), width, alignment(),
           [&](const QTextLine& line) { result.push_back(shown.mid(line.textStart(), line.textLength())); });
    return result;
}

// For example, width 200 lays the text out 196 wide; a wrapped height of 33.2 becomes 34, which is
// then raised to at least one line height and given 2 more, so 36. Only the last width is cached.
int WrappingLabel::heightForWidth(int width) const {
    if (width == cachedWidth_)
        return cachedHeight_;
    const qreal height = textHeight(width - 4);
    cachedWidth_ = width;
    cachedHeight_ = std::max(fontMetrics().height(), int(std::ceil(height))) + 2;
    return cachedHeight_;
}

qreal WrappingLabel::textHeight(qreal textWidth) const {
    return wrappedHeight(toPlainText(), font(), textWidth);
}

QSize WrappingLabel::sizeHint() const {
    // The one-line width: the layout then wraps when the row offers less.
    const int width = fontMetrics().horizontalAdvance(toPlainText().section(u'\n', 0, 0)) + 8;
    return {std::min(width, 4096), heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    // Four average characters by one line, so a column may squeeze the label narrow and let it
    // wrap.
    return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()};
}

void WrappingLabel::wheelEvent(QWheelEvent* event) {
    // With the scroll bars off, an ignored wheel event goes on to the parent, so an enclosing
    // scroll area scrolls instead.
    event->ignore();
}

void WrappingLabel::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // A font change alters every measured height, so the cache is dropped and layouts are asked
    // again.
    if (event->type() == QEvent::FontChange) {
        cachedWidth_ = -1;
        updateGeometry();
    }
}

void WrappingLabel::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // When the new width wants a different height, layouts are asked to place the label again.
    const int wanted = heightForWidth(width());
    if (wanted != height())
        updateGeometry();
}

} // namespace postlark
