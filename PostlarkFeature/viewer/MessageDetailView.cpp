// MessageDetailView.cpp - the main window's third column: one message, top to bottom.
#include "viewer/MessageDetailView.hpp"

#include "inbox/InboxBackend.hpp"
#include "inbox/InboxViewModel.hpp"
#include "model/HeaderDecoding.hpp"
#include "platform/TaskPoolAwaitable.hpp"
#include "platform/UserDefaults.hpp"
#include "store/EmailStorage.hpp"
#include "store/LightRecord.hpp"
#include "viewer/HoveredLinkBadge.hpp"
#include "viewer/MessageHeaderView.hpp"
#include "viewer/MessageModeBar.hpp"
#include "viewer/RawTextView.hpp"
#include "window/SymbolIcon.hpp"
#include "window/TextStyles.hpp"
#include "window/WindowPalette.hpp"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace postlark {

namespace {

/// A stand-in for a view another part of the viewer provides, with the same place in the column.
QWidget* placeholder(const QString& name, QWidget* parent) {
    auto* label = new QLabel(name, parent);
    label->setAccessibleName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(120);
    // The colour is read from the label's palette once and fixed as a style sheet; HexArgb keeps
    // the alpha as #AARRGGBB.
    label->setStyleSheet(QStringLiteral("color: %1")
                             .arg(WindowPalette::secondaryLabel(label->palette()).name(QColor::HexArgb)));
    return label;
}

} // namespace

MessageDetailView::MessageDetailView(InboxViewModel& model, UserDefaults& defaults, QWidget* parent)
    : QScrollArea(parent), model_(&model), defaults_(defaults) {
    // When the key is missing, or the parser gives no mode for the stored value, the view starts
    // in desktop.
    viewportMode_ = htmlViewportModeFromRawValue(defaults.string(viewportDefaultsKey).value_or(""))
                        .value_or(HTMLViewportMode::desktop);
    setAccessibleName(tr("Message"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area, its viewport and the page all get the same gray, so no differently coloured
    // strip shows around the column.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, WindowPalette::gray21());
    setPalette(colours);
    setAutoFillBackground(true);
    viewport()->setPalette(colours);
    viewport()->setAutoFillBackground(true);

    auto* page = new QWidget;
    page->setPalette(colours);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    column_ = new QWidget(page);
    auto* stack = new QVBoxLayout(column_);
    // The column has 24 pixels at the sides and bottom and no top margin; the 12-pixel gap at the
    // top comes from the addSpacing below.
    stack->setContentsMargins(24, 0, 24, 24);
    stack->setSpacing(28);
    stack->addSpacing(12);

    header_ = new MessageHeaderView(model, column_);
    stack->addWidget(header_);
    modeBar_ = new MessageModeBar(model, column_);
    modeBar_->setViewport(viewportMode_);
    stack->addWidget(modeBar_);
    // A chosen viewport is both kept for this view and written under the key the constructor
    // reads, so the next view starts with it.
    connect(modeBar_, &MessageModeBar::viewportChosen, this, [this](HTMLViewportMode mode) {
        viewportMode_ = mode;
        defaults_.setString(viewportDefaultsKey, std::string(rawValue(mode)));
    });

    htmlPlaceholder_ = placeholder(tr("HTML preview"), column_);
    stack->addWidget(htmlPlaceholder_);
    headersPlaceholder_ = placeholder(tr("Headers table"), column_);
    stack->addWidget(headersPlaceholder_);

    // The object name limits the style sheet's background and rounded corners to the box itself,
    // so the panes and labels inside do not inherit them.
    box_ = new QFrame(column_);
    box_->setObjectName(QStringLiteral("contentBox"));
    box_->setStyleSheet(QStringLiteral("QFrame#contentBox { background-color: %1; border-radius: 12px; }")
                            .arg(WindowPalette::gray25().name()));
    boxLayout_ = new QVBoxLayout(box_);
    boxLayout_->setContentsMargins(18, 18, 18, 18);
    textPane_ = new RawTextView(box_);
    textPane_->setAccessibleName(tr("Message text"));
    rawPane_ = new RawTextView(box_);
    rawPane_->setAccessibleName(tr("Raw source"));
    boxLayout_->addWidget(textPane_);
    boxLayout_->addWidget(rawPane_);

    emptyState_ = new QWidget(box_);
    auto* empty = new QVBoxLayout(emptyState_);
    empty->setSpacing(12);
    auto* icon = new QLabel(emptyState_);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("envelope.badge"), 32,
                                       WindowPalette::secondaryLabel(palette()), devicePixelRatioF()));
    icon->setProperty(SymbolIcon::propertyName, QStringLiteral("envelope.badge"));
    emptyText_ = new QLabel(emptyState_);
    emptyText_->setTextFormat(Qt::PlainText);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setStyleSheet(
        QStringLiteral("color: %1").arg(WindowPalette::secondaryLabel(palette()).name(QColor::HexArgb)));
    empty->addWidget(icon);
    empty->addWidget(emptyText_);
    boxLayout_->addWidget(emptyState_);
    stack->addWidget(box_);

    attachments_ = placeholder(tr("Attachments"), column_);
    stack->addWidget(attachments_);
    stack->addSpacing(8);

    outer->addWidget(column_);
    outer->addStretch(1);
    setWidget(page);

    // The badge is a child of the scroll area, not of the scrolled page, so it does not move with
    // the content; placeBadge positions it against the viewport.
    badge_ = new HoveredLinkBadge(this);

    // Everything starts hidden; show and showContent reveal only the parts the current message and
    // mode need.
    for (RawTextView* pane : {textPane_, rawPane_})
        pane->hide();
    emptyState_->hide();
    htmlPlaceholder_->hide();
    headersPlaceholder_->hide();
    box_->hide();
    attachments_->hide();

    // A mode change clears the hovered link, since its badge belongs to the previous mode's
    // content, and then rebuilds the box for the new mode.
    connect(&model, &InboxViewModel::viewModeChanged, this, [this] {
        setHoveredLink({});
        showContent();
    });
    // rawIsCurrent_ records that the model's raw content now belongs to the shown message; show
    // resets it for another message, so the raw pane stays blank rather than showing the previous
    // source.
    auto rawChanged = [this] {
        rawIsCurrent_ = true;
        if (content_ == Content::rawPane)
            showRaw();
    };
    connect(&model, &InboxViewModel::rawContentChanged, this, rawChanged);
    connect(&model, &InboxViewModel::decodeQuotedPrintableInRawChanged, this, rawChanged);
}

MessageDetailView::~MessageDetailView() = default;

void MessageDetailView::show(const MessagePtr& message) {
    // sameID is worked out before listing_ is replaced; a new record of the same message refreshes
    // the header, the mode bar and the attachments' visibility, but keeps the content, the scroll
    // position and the loaded bodies.
    const bool sameID = message && listing_ && message->id == listing_->id;
    listing_ = message;
    if (!message) {
        // The bumped generation makes a pending readFullRecord drop its result, because the view
        // no longer shows that message.
        ++generation_;
        full_ = nullptr;
        column_->hide();
        setHoveredLink({});
        return;
    }
    column_->show();
    header_->setMessage(message);
    modeBar_->setMessage(message);
    attachments_->setVisible(!message->attachments.empty());
    if (sameID)
        return;

    // Another message: nothing of the previous one may stay on screen.
    const std::uint64_t generation = ++generation_;
    full_ = nullptr;
    rawIsCurrent_ = false;
    setHoveredLink({});
    // Scrolling to the top and zeroing both bound heights keeps the previous message's position
    // and size from carrying over; the panes shrink to their minimum until they are measured
    // again.
    verticalScrollBar()->setValue(0);
    textPane_->setBoundHeight(0);
    rawPane_->setBoundHeight(0);
    // A record that is not light already carries its bodies, so it is shown and announced at once;
    // a light one shows an empty box (full_ is null) until its bodies are read on the pool.
    if (!LightRecord::isLight(message)) {
        full_ = message;
        showContent();
        emit fullRecordLoaded();
        return;
    }
    showContent();
    // The returned task is not awaited here; the read finishes later, and its result is applied
    // only if the generation still matches.
    readFullRecord(message, generation);
}

QCoro::Task<> MessageDetailView::readFullRecord(MessagePtr listing, std::uint64_t generation) {
    // The QPointer shows whether the view was destroyed while the coroutine was suspended; it is
    // checked before any member is touched after resuming.
    QPointer<MessageDetailView> self(this);
    if (!model_)
        co_return;
    // The pool lambda holds its own copies of the storage and listing pointers, so the read uses
    // nothing the view owns.
    std::shared_ptr<EmailStorage> storage = model_->backend().sharedStorage();
    MessagePtr full;
    try {
        auto read = [storage, listing]() -> MessagePtr {
            std::optional<FullMessage> found = storage->withBodies(*listing);
            return found ? found->record() : nullptr;
        };
        full = co_await onTaskPool(std::move(read));
    } catch (const std::exception&) {
        full = nullptr;
    }
    // A result is discarded if the view is gone or another message has been shown since; the
    // generation check is what keeps a slow read from overwriting a newer message.
    if (!self || generation != generation_)
        co_return;
    // Unreadable bodies: the listing record (no bodies) gives the modes' empty states.
    full_ = full ? full : listing;
    showContent();
    emit fullRecordLoaded();
}

void MessageDetailView::setHoveredLink(const QString& url) {
    badge_->setLink(url);
    placeBadge();
}

void MessageDetailView::showPane(RawTextView* pane, const QString& key, const QString& text,
                                 bool monospaced) {
    // The pane's key joins the message id with the mode's key (for example id + "/text"), so the
    // same text shown for another message or mode still counts as new; without a listing the id is
    // empty.
    const QString id = listing_ ? QString::fromStdString(listing_->id.string()) : QString();
    // The pane compares the identity (key, length, hash) with what it already shows and reloads
    // only on a difference.
    pane->update(RawTextView::identity(id + key, text), text, monospaced);
}

void MessageDetailView::showEmptyState(const QString& text) {
    content_ = Content::emptyState;
    emptyText_->setText(text);
    emptyState_->show();
}

void MessageDetailView::showRaw() {
    // Each call bumps rawGeneration_, so a showLargeRaw that is still converting on the pool drops
    // its result.
    ++rawGeneration_;
    // Raw content longer than the pane's self-sizing limit is converted on the pool, not here, to
    // keep the window responsive.
    if (rawIsCurrent_ && model_ && model_->rawContent().size() > std::size_t(RawTextView::selfSizeLimit)) {
        showLargeRaw(QStringLiteral("/raw"));
        return;
    }
    QString text;
    if (rawIsCurrent_ && model_)
        text = QString::fromStdString(model_->rawDisplayText());
    // An empty result shows a "no raw data" note once the raw content belongs to this message;
    // before that, the pane stays blank.
    if (text.isEmpty())
        text = rawIsCurrent_ ? tr("No raw data available") : QString();
    showPane(rawPane_, QStringLiteral("/raw"), text, true);
}

QCoro::Task<> MessageDetailView::showLargeRaw(QString key) {
    QPointer<MessageDetailView> self(this);
    const std::uint64_t generation = rawGeneration_;
    const QString id = listing_ ? QString::fromStdString(listing_->id.string()) : QString();
    // Another message's source must not stay while this one is converted; the same message's does.
    if (rawPane_->shownKey() != id + key)
        showPane(rawPane_, key, QString(), true);
    // The text the view model's rawDisplayText gives, made on the pool from the shared source:
    // copying, decoding, converting and hashing tens of megabytes would stall the window.
    auto prepare = [raw = model_->sharedRawContent(), decode = model_->decodeQuotedPrintableInRaw(),
                    fullKey = id + key] {
        if (!decode)
            return RawTextView::prepare(fullKey, QString::fromStdString(*raw));
        return RawTextView::prepare(fullKey, QString::fromStdString(decodeQuotedPrintable(*raw)));
    };
    RawTextView::Prepared prepared = co_await onTaskPool(std::move(prepare));
    // The result is applied only if the view still exists, no newer raw request was made and raw
    // mode is still shown.
    if (!self || generation != rawGeneration_ || content_ != Content::rawPane)
        co_return;
    rawPane_->update(std::move(prepared), true);
}

void MessageDetailView::showContent() {
    if (!model_ || !listing_)
        return;
    const MessageViewMode mode = model_->viewMode();
    // Leaving checks mode deletes the report; returning to it builds a fresh one in the checks
    // case below.
    if (mode != MessageViewMode::checks && checks_) {
        // The report lives only while its mode is shown.
        delete checks_;
        checks_ = nullptr;
    }
    // All content parts are hidden and the box shown, then exactly one branch below shows what the
    // mode needs.
    htmlPlaceholder_->hide();
    headersPlaceholder_->hide();
    textPane_->hide();
    rawPane_->hide();
    emptyState_->hide();
    box_->show();

    // Raw mode is handled before the full_ check because its text comes from the view model, not
    // from the full record.
    if (mode == MessageViewMode::raw) {
        content_ = Content::rawPane;
        showRaw();
        rawPane_->show();
        return;
    }
    if (!full_) {
        // The bodies are being read: an empty box, never the previous message's content.
        content_ = Content::none;
        return;
    }
    const EmailMessage& message = *full_;
    switch (mode) {
    case MessageViewMode::html:
        // A non-empty HTML body goes to the HTML view outside the box; an empty one falls through
        // to the text body, and only with neither is the empty state shown.
        if (message.htmlBody && !message.htmlBody->empty()) {
            content_ = Content::htmlPreview;
            box_->hide();
            htmlPlaceholder_->show();
        } else if (message.textBody) {
            content_ = Content::textPane;
            showPane(textPane_, QStringLiteral("/text"), QString::fromStdString(*message.textBody), false);
            textPane_->show();
        } else {
            showEmptyState(tr("No HTML content available"));
        }
        return;
    case MessageViewMode::text:
        content_ = Content::textPane;
        if (message.textBody) {
            showPane(textPane_, QStringLiteral("/text"), QString::fromStdString(*message.textBody).trimmed(),
                     false);
            textPane_->show();
        } else if (message.htmlBody) {
            showPane(textPane_, QStringLiteral("/source"), QString::fromStdString(*message.htmlBody), true);
            textPane_->show();
        } else {
            showEmptyState(tr("No text content available"));
        }
        return;
    case MessageViewMode::headers:
        if (!message.headers.empty()) {
            content_ = Content::headersTable;
            box_->hide();
            headersPlaceholder_->show();
        } else {
            showEmptyState(tr("No headers available"));
        }
        return;
    case MessageViewMode::checks:
        content_ = Content::checksReport;
        // The report is created lazily inside the box and kept while checks mode stays shown.
        if (!checks_) {
            checks_ = placeholder(tr("Quality report"), box_);
            boxLayout_->addWidget(checks_);
        }
        checks_->show();
        return;
    // Raw mode returned above; this case only keeps the switch covering every mode.
    case MessageViewMode::raw:
        return;
    }
}

void MessageDetailView::placeBadge() {
    badge_->placeIn(viewport()->geometry());
}

void MessageDetailView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Panes too long to size themselves are given the viewport height less 72 pixels; an 800-pixel
    // viewport gives them 728.
    const int visible = viewport()->height() - 72;
    textPane_->setViewportHeight(visible);
    rawPane_->setViewportHeight(visible);
    // The badge is placed again because the viewport's geometry has just changed.
    placeBadge();
}

} // namespace postlark
