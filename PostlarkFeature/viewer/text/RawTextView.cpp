// RawTextView.cpp - the read-only text pane of the text and raw modes, sized to its text.
#include "viewer/text/RawTextView.hpp"

#include "platform/SharedTaskPool.hpp"
#include "viewer/text/DisplayLines.hpp"
#include "viewer/text/LargeTextBlocks.hpp"
#include "widgets/NestedScroll.hpp"
#include "widgets/RebuildScheduler.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WrappingLabel.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QWheelEvent>

#include <asio/post.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

namespace postlark {

namespace {

constexpr qreal textMargin = 8;

// Monospaced text takes the body style's pixel size; proportional text takes a fixed system font
// of 16.
QFont paneFont(bool monospaced) {
    if (!monospaced)
        return TextStyles::systemFont(16);
    return TextStyles::monospacedFont(TextStyles::pixelSize(TextStyles::Style::body));
}

} // namespace

RawTextView::Identity RawTextView::identity(const QString& key, const QString& text) {
    // This hashes the whole text, so each call is linear in its length; two texts are the same
    // only when key, length and hash all agree.
    return {key, text.size(), qHash(text)};
}

qreal RawTextView::measuredHeight(qreal used) {
    // E.g. 50 px of text gives 120 and 400 px gives 432.
    return std::max(minimumHeight, used + 32);
}

RawTextView::RawTextView(QWidget* parent)
    : QPlainTextEdit(parent), measurement_(new RebuildScheduler(this, [this] { measure(); })) {
    WrappingLabel::makeReadOnlyText(this, textMargin);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(tr("Message text"));
    // With selfSizing_ set and boundHeight_ still 0, a new pane starts at the minimum height.
    applyHeight();
}

RawTextView::Prepared RawTextView::prepare(const QString& key, QString text) {
    // The identity is taken before `text` is moved into the result.
    Identity id = identity(key, text);
    return prepared(std::move(id), std::move(text));
}

RawTextView::Prepared RawTextView::prepared(Identity id, QString text) {
    Prepared prepared;
    prepared.id = std::move(id);
    // Over selfSizeLimit the document itself is built here and `display` stays empty. Below it
    // only the display form and its continuation blocks are made and blockStarts stays empty,
    // which is how a later copy tells the two cases apart.
    if (text.size() > selfSizeLimit) {
        LargeTextBlocks blocks = LargeTextBlocks::of(text);
        // No parent and filled here; then handed to the main thread, where the pane shows it.
        auto* document = new QTextDocument;
        document->setUndoRedoEnabled(false);
        document->setDocumentLayout(new QPlainTextDocumentLayout(document));
        QTextCursor(document).insertText(blocks.text);
        // The document is moved while still on the thread that created it, the only thread allowed
        // to move it, so that the main thread can later parent it to the pane.
        document->moveToThread(QCoreApplication::instance()->thread());
        prepared.document.reset(document);
        prepared.blockStarts = std::move(blocks.starts);
    } else {
        DisplayLines lines = DisplayLines::of(text);
        prepared.display = std::move(lines.text);
        prepared.continuations = std::move(lines.continuations);
    }
    prepared.text = std::move(text);
    return prepared;
}

void RawTextView::DocumentDisposal::operator()(QTextDocument* document) const {
    if (!document)
        return;
    // Small documents, shutdown, and a document living on another thread are deleted here. The
    // pool path needs moveToThread, which only the document's own thread may call.
    if (document->characterCount() <= selfSizeLimit || QCoreApplication::closingDown() ||
        document->thread() != QThread::currentThread()) {
        delete document;
        return;
    }
    // Without a thread until the pool thread that destroys it takes it.
    document->moveToThread(nullptr);
    asio::post(sharedTaskPool(), [document] {
        // An object without a thread can be pulled into the calling thread, so the pool thread
        // adopts the document before deleting it.
        document->moveToThread(QThread::currentThread());
        delete document;
    });
}

void RawTextView::update(const Identity& id, const QString& text, bool monospaced) {
    monospaced_ = monospaced;
    setFont(paneFont(monospaced));
    if (!hasShown_ || !(id == shown_)) {
        if (text.size() > selfSizeLimit) {
            // The document is built on the pool; meanwhile the pane is empty.
            showText(Prepared{id, text, {}, {}, nullptr, {}});
            buildDocument();
        } else {
            DisplayLines lines = DisplayLines::of(text);
            showText(Prepared{id, text, std::move(lines.text), std::move(lines.continuations), nullptr, {}});
        }
    }
    // The text is measured again even when unchanged, since a font change can change its height.
    measurement_->schedule();
}

void RawTextView::update(Prepared prepared, bool monospaced) {
    monospaced_ = monospaced;
    setFont(paneFont(monospaced));
    if (!hasShown_ || !(prepared.id == shown_))
        showText(std::move(prepared));
    measurement_->schedule();
}

void RawTextView::showText(Prepared prepared) {
    hasShown_ = true;
    shown_ = prepared.id;
    text_ = std::move(prepared.text);
    continuationBlocks_ = std::move(prepared.continuations);
    blockStarts_ = std::move(prepared.blockStarts);
    // A new generation makes a document still being built for an earlier text get dropped when it
    // arrives.
    ++generation_;
    const bool large = text_.size() > selfSizeLimit;
    // A large text or an always-inside pane scrolls inside; only the rest sizes itself.
    selfSizing_ = !alwaysInside_ && !large;
    const bool wasBuilding = building_;
    // The pane is building only when a large text came without its document; a prepared document
    // is shown at once.
    building_ = large && !prepared.document;
    // Emptied first and filled after: a policy change resizes the viewport, which lays the shown
    // document out again at the new width, all its blocks (a second for a million of them).
    replaceDocument();
    setVerticalScrollBarPolicy(selfSizing_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // A large text without a document leaves the pane empty until buildDocument hands one over.
    if (prepared.document)
        showDocument(std::move(prepared.document));
    else if (!large)
        setPlainText(prepared.display);
    applyHeight();
    // loadingChanged fires only when building_ changes, so it stays silent when one large text
    // replaces another that is still building.
    if (building_ != wasBuilding)
        emit loadingChanged();
}

void RawTextView::buildDocument() {
    // Handed back through the application object: the pane may be gone by then, or showing another text.
    auto build = [self = QPointer<RawTextView>(this), generation = generation_, id = shown_, text = text_] {
        auto built = std::make_shared<Prepared>(prepared(id, text));
        auto show = [self, generation, built] {
            // A pane that was destroyed, or that now shows a newer text, discards the result.
            if (!self || generation != self->generation_)
                return;
            self->building_ = false;
            // showText already set text_ and the identity, so only the block starts and the
            // document are taken here.
            self->blockStarts_ = std::move(built->blockStarts);
            self->showDocument(std::move(built->document));
            emit self->loadingChanged();
        };
        // Without an application object the result is not delivered.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, std::move(show), Qt::QueuedConnection);
    };
    asio::post(sharedTaskPool(), std::move(build));
}

void RawTextView::showDocument(DocumentPtr document) {
    QTextDocument* shown = this->document();
    // Set before it is shown, and only what differs: each change walks all its blocks again.
    document->setDocumentMargin(shown->documentMargin());
    if (document->defaultFont() != shown->defaultFont())
        document->setDefaultFont(shown->defaultFont());
    if (document->defaultTextOption().wrapMode() != shown->defaultTextOption().wrapMode())
        document->setDefaultTextOption(shown->defaultTextOption());
    // The document is parented on the main thread, where `prepared` moved it; release() hands its
    // ownership to the Qt parent.
    document->setParent(this);
    replaceDocument(document.release());
}

void RawTextView::replaceDocument(QTextDocument* fresh) {
    QTextDocument* old = document();
    // A small old document is cleared in place rather than swapped.
    if (!fresh && old->characterCount() <= selfSizeLimit) {
        clear();
        return;
    }
    if (!fresh) {
        // The replacement copies the old document's margin, font and text option, so the pane
        // looks the same while empty.
        fresh = new QTextDocument(this);
        fresh->setDocumentLayout(new QPlainTextDocumentLayout(fresh));
        fresh->setUndoRedoEnabled(false);
        fresh->setDocumentMargin(old->documentMargin());
        fresh->setDefaultFont(old->defaultFont());
        fresh->setDefaultTextOption(old->defaultTextOption());
    }
    // Without a parent the edit leaves the old document alone.
    old->setParent(nullptr);
    setDocument(fresh);
    // The detached old document goes to DocumentDisposal, which deletes it now if small and on the
    // pool otherwise.
    DocumentDisposal()(old);
}

void RawTextView::setAlwaysScrollsInside(bool inside) {
    // This changes only the height now; selfSizing_ and the scroll-bar policy change at the next
    // showText.
    alwaysInside_ = inside;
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
    // E.g. a self-sizing pane bound at 250.3 becomes 251 px, and a long text with viewport 0 gets
    // 120.
    const qreal height =
        selfSizing_ ? std::max(minimumHeight, boundHeight_) : std::max(minimumHeight, qreal(viewportHeight_));
    setFixedHeight(int(std::ceil(height)));
}

void RawTextView::measure() {
    if (!selfSizing_)
        return;
    const qreal measured = measuredHeight(laidOutTextHeight());
    // A change of 1 px or less is ignored. Writing the height resizes the pane, the resize
    // schedules another measurement, and that one falls within the tolerance and stops.
    if (std::abs(measured - boundHeight_) <= 1.0)
        return;
    boundHeight_ = measured;
    applyHeight();
    emit boundHeightChanged(measured);
}

qreal RawTextView::laidOutTextHeight() const {
    qreal used = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        used += blockBoundingRect(block).height();
    return used;
}

void RawTextView::wheelEvent(QWheelEvent* event) {
    // A self-sizing pane never scrolls itself; a scrolling pane keeps the wheel only while
    // wheelScrollsInside allows it.
    if (!selfSizing_ && wheelScrollsInside(*verticalScrollBar(), *event)) {
        QPlainTextEdit::wheelEvent(event);
        return;
    }
    // The column scrolls the message as one page.
    event->ignore();
}

void RawTextView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // A width change rewraps the text, so its height is measured again.
    measurement_->schedule();
}

QMimeData* RawTextView::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    // Non-empty block starts mean a large document, so the selection maps back through a temporary
    // LargeTextBlocks that holds a copy of them.
    if (!blockStarts_.empty()) {
        LargeTextBlocks blocks;
        blocks.starts = blockStarts_;
        data->setText(blocks.selectedOriginal(text_, textCursor()));
        return data;
    }
    // Otherwise the continuation blocks strip the breaks added for long lines. While a large text
    // is still building, both sets are empty and so is the pane.
    DisplayLines lines;
    lines.continuations = continuationBlocks_;
    data->setText(lines.selectedOriginal(textCursor()));
    return data;
}

} // namespace postlark
