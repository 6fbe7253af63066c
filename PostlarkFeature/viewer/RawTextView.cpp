// RawTextView.cpp - the read-only text pane of the text and raw modes, sized to its text.
#include "viewer/RawTextView.hpp"

#include "platform/SharedTaskPool.hpp"
#include "viewer/DisplayLines.hpp"
#include "viewer/WrappingTextLabel.hpp"
#include "window/TextStyles.hpp"

#include <QFontDatabase>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <asio/post.hpp>

#include <algorithm>
#include <cmath>

namespace postlark {

namespace {

constexpr qreal textMargin = 8;

QFont paneFont(bool monospaced) {
    if (!monospaced)
        return TextStyles::systemFont(16);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(TextStyles::pixelSize(TextStyles::Style::body));
    return font;
}

} // namespace

RawTextView::Identity RawTextView::identity(const QString& key, const QString& text) {
    // Two texts with the same key, length and hash count as the same and are not loaded again.
    return {key, text.size(), qHash(text)};
}

qreal RawTextView::measuredHeight(qreal used) {
    // With 100 pixels of laid-out text the pane asks for 132; anything below minimumHeight is
    // raised to it.
    return std::max(minimumHeight, used + 32);
}

RawTextView::RawTextView(QWidget* parent) : QPlainTextEdit(parent) {
    WrappingTextLabel::makeReadOnlyText(this, textMargin);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The vertical policy is Fixed because applyHeight sets the height itself.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(tr("Message text"));
    applyHeight();
}

// showLargeRaw runs this on the task pool, so it works only on its arguments and touches no
// widget.
RawTextView::Prepared RawTextView::prepare(const QString& key, QString text) {
    Prepared prepared;
    prepared.id = identity(key, text);
    DisplayLines lines = DisplayLines::of(text);
    prepared.display = std::move(lines.text);
    prepared.continuations = std::move(lines.continuations);
    prepared.text = std::move(text);
    return prepared;
}

void RawTextView::update(const Identity& id, const QString& text, bool monospaced) {
    monospaced_ = monospaced;
    setFont(paneFont(monospaced));
    // An identical identity skips the reload, but the font and a new measurement are still
    // applied, since the mode may have changed the font.
    if (!hasShown_ || !(id == shown_)) {
        DisplayLines lines = DisplayLines::of(text);
        showText(Prepared{id, text, std::move(lines.text), std::move(lines.continuations)});
    }
    scheduleMeasurement();
}

void RawTextView::update(Prepared prepared, bool monospaced) {
    monospaced_ = monospaced;
    setFont(paneFont(monospaced));
    if (!hasShown_ || !(prepared.id == shown_))
        showText(std::move(prepared));
    scheduleMeasurement();
}

void RawTextView::showText(Prepared prepared) {
    hasShown_ = true;
    shown_ = prepared.id;
    text_ = std::move(prepared.text);
    continuationBlocks_ = std::move(prepared.continuations);
    ++generation_;
    // Only texts within selfSizeLimit grow the pane to their full height; longer ones, or a pane
    // set to scroll inside, keep a bounded height and scroll within it.
    selfSizing_ = !alwaysInside_ && text_.size() <= selfSizeLimit;
    setVerticalScrollBarPolicy(selfSizing_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    startEmptyDocument();
    if (selfSizing_) {
        pendingOffset_ = -1;
        display_.clear();
        setPlainText(prepared.display);
    } else {
        // A whole large text at once stalls the window for seconds; one chunk per loop turn.
        display_ = std::move(prepared.display);
        pendingOffset_ = 0;
        const std::uint64_t generation = generation_;
        QTimer::singleShot(0, this, [this, generation] { loadNextChunk(generation); });
    }
    applyHeight();
}

void RawTextView::startEmptyDocument() {
    QTextDocument* old = document();
    // A small document is cleared in place; a large one is swapped for a fresh document, because
    // destroying it on the main thread would stall the window.
    if (old->characterCount() <= selfSizeLimit) {
        clear();
        return;
    }
    auto* fresh = new QTextDocument(this);
    fresh->setDocumentLayout(new QPlainTextDocumentLayout(fresh));
    fresh->setUndoRedoEnabled(false);
    fresh->setDocumentMargin(old->documentMargin());
    fresh->setDefaultFont(old->defaultFont());
    // Without a parent the edit leaves the old document alone; it then has no thread until the
    // pool thread that destroys it takes it.
    old->setParent(nullptr);
    setDocument(fresh);
    old->moveToThread(nullptr);
    // The old document is deleted on a pool thread, after it has been moved to that thread.
    asio::post(sharedTaskPool(), [old] {
        old->moveToThread(QThread::currentThread());
        delete old;
    });
}

void RawTextView::loadNextChunk(std::uint64_t generation) {
    if (generation != generation_ || pendingOffset_ < 0)
        return;
    // Each turn inserts up to loadChunk characters: from offset 0 the first chunk ends at
    // min(size, loadChunk).
    qsizetype end = std::min(display_.size(), pendingOffset_ + loadChunk);
    // If the cut would land on a low surrogate, the end moves one further so a surrogate pair is
    // never split between two inserts.
    if (end < display_.size() && display_.at(end).isLowSurrogate())
        ++end;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(display_.mid(pendingOffset_, end - pendingOffset_));
    // After the last chunk the buffer is cleared and squeezed, so the display copy no longer holds
    // memory.
    if (end >= display_.size()) {
        pendingOffset_ = -1;
        display_.clear();
        display_.squeeze();
        return;
    }
    pendingOffset_ = end;
    QTimer::singleShot(0, this, [this, generation] { loadNextChunk(generation); });
}

void RawTextView::setAlwaysScrollsInside(bool inside) {
    alwaysInside_ = inside;
    // A pane that scrolls inside takes an Expanding policy and fills what its owner gives it;
    // otherwise it keeps a fixed height.
    setSizePolicy(QSizePolicy::Expanding, inside ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    applyHeight();
}

void RawTextView::setBoundHeight(qreal height) {
    boundHeight_ = height;
    applyHeight();
}

void RawTextView::setViewportHeight(int height) {
    if (viewportHeight_ == height)
        return;
    viewportHeight_ = height;
    applyHeight();
}

void RawTextView::applyHeight() {
    if (alwaysInside_) {
        // It fills what its owner gives it.
        setMinimumHeight(int(minimumHeight));
        setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    // A self-sizing pane takes its measured bound height; a scrolling one takes the viewport
    // height from its owner; both are at least minimumHeight and rounded up.
    const qreal height =
        selfSizing_ ? std::max(minimumHeight, boundHeight_) : std::max(minimumHeight, qreal(viewportHeight_));
    setFixedHeight(int(std::ceil(height)));
}

void RawTextView::scheduleMeasurement() {
    // Several calls in one event-loop turn lead to a single measurement.
    if (measurementQueued_)
        return;
    measurementQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        measurementQueued_ = false;
        measure();
    });
}

void RawTextView::measure() {
    if (!selfSizing_)
        return;
    const qreal measured = measuredHeight(laidOutTextHeight());
    // Changes of a pixel or less are ignored: setting the height resizes the pane, which schedules
    // another measurement, and this tolerance ends that loop.
    if (std::abs(measured - boundHeight_) <= 1.0)
        return;
    boundHeight_ = measured;
    applyHeight();
    emit boundHeightChanged(measured);
}

qreal RawTextView::laidOutTextHeight() const {
    qreal used = 0;
    // The height is summed from every block's bounding rectangle as the plain-text layout wraps it
    // at the current width.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        used += blockBoundingRect(block).height();
    return used;
}

void RawTextView::wheelEvent(QWheelEvent* event) {
    // A scrolling pane takes the wheel only while it can still move in that direction; at either
    // end the event goes to the column instead.
    if (!selfSizing_) {
        const QScrollBar* bar = verticalScrollBar();
        const int delta = event->angleDelta().y();
        const bool canScroll =
            (delta > 0 && bar->value() > bar->minimum()) || (delta < 0 && bar->value() < bar->maximum());
        if (canScroll) {
            QPlainTextEdit::wheelEvent(event);
            return;
        }
    }
    // The column scrolls the message as one page.
    event->ignore();
}

void RawTextView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width rewraps the lines, so the height is measured again.
    scheduleMeasurement();
}

QMimeData* RawTextView::createMimeDataFromSelection() const {
    DisplayLines lines;
    // The copied text comes from DisplayLines::selectedOriginal, given the continuation blocks
    // kept by showText, rather than from the lines as shown.
    lines.continuations = continuationBlocks_;
    auto* data = new QMimeData;
    data->setText(lines.selectedOriginal(textCursor()));
    return data;
}

} // namespace postlark
