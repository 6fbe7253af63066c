// MessageDetailView.cpp - the main window's third column: one message, top to bottom.
#include "viewer/detail/MessageDetailView.hpp"

#include "inbox/InboxViewModel.hpp"
#include "inbox/MessageOperations.hpp"
#include "inbox/MessageReader.hpp"
#include "model/QuotedPrintableBodies.hpp"
#include "platform/SystemAppearance.hpp"
#include "platform/TaskPoolAwaitable.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/Workspace.hpp"
#include "viewer/attachments/AttachmentPreview.hpp"
#include "viewer/attachments/AttachmentPreviewWindow.hpp"
#include "viewer/attachments/AttachmentsSection.hpp"
#include "viewer/checks/EmailChecksView.hpp"
#include "viewer/detail/MessageModeBar.hpp"
#include "viewer/headers/HeadersTableView.hpp"
#include "viewer/headers/MessageHeaderView.hpp"
#include "viewer/html/HTMLContentView.hpp"
#include "viewer/html/HoveredLinkBadge.hpp"
#include "viewer/html/InAppBrowser.hpp"
#include "viewer/html/PreviewHTML.hpp"
#include "viewer/html/PreviewSchemeHandler.hpp"
#include "viewer/text/RawTextView.hpp"
#include "widgets/LoadingIndicator.hpp"
#include "widgets/RoundedPanel.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace postlark {

MessageDetailView::MessageDetailView(InboxViewModel& model, UserDefaults& defaults, QWidget* parent)
    : QScrollArea(parent), model_(&model), defaults_(defaults) {
    // A missing key, or stored text that names no mode, falls back to the desktop viewport.
    viewportMode_ = htmlViewportModeFromRawValue(defaults.string(viewportDefaultsKey).value_or(""))
                        .value_or(HTMLViewportMode::desktop);
    setAccessibleName(tr("Message"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The dark window colour is set on the scroll area, its viewport and the page, so the same
    // colour fills everywhere behind the column.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, WindowPalette::gray21());
    setPalette(colours);
    setAutoFillBackground(true);
    viewport()->setPalette(colours);
    viewport()->setAutoFillBackground(true);

    // The page holds the column and a stretch below it, so a short column stays at the top instead
    // of being spread out.
    auto* page = new QWidget;
    page->setPalette(colours);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    column_ = new QWidget(page);
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(24, 0, 24, 24);
    stack->setSpacing(28);
    stack->addSpacing(12);

    header_ = new MessageHeaderView(model, column_);
    stack->addWidget(header_);
    modeBar_ = new MessageModeBar(model, column_);
    modeBar_->setViewport(viewportMode_);
    stack->addWidget(modeBar_);
    // Stands in the content's place while the content is on its way.
    loading_ = new LoadingIndicator(column_);
    loading_->setMinimumHeight(int(RawTextView::minimumHeight));
    stack->addWidget(loading_);
    // Content visibility follows the indicator's showing state, not its loading flag. The headers
    // table has no holder, so it is left as it is.
    connect(loading_, &LoadingIndicator::showingChanged, this, [this](bool showing) {
        if (QWidget* holder = contentHolder())
            holder->setVisible(!showing);
    });
    // A chosen viewport is saved at once and applied to the web view without placing the content
    // again.
    connect(modeBar_, &MessageModeBar::viewportChosen, this, [this](HTMLViewportMode mode) {
        viewportMode_ = mode;
        defaults_.setString(viewportDefaultsKey, std::string(rawValue(mode)));
        htmlView_->setViewport(mode);
    });

    // One web view for the life of the column: mode switches and new messages only reload it.
    htmlView_ = new HTMLContentView(column_);
    htmlView_->setViewport(viewportMode_);
    htmlView_->setTheme(model.contentTheme());
    htmlView_->setLinkOpenBehavior(model.linkOpenBehavior());
    // Every link the web view hands over goes through `openLink`, which sends it to the desktop,
    // the in-app browser or nowhere.
    htmlView_->setLinkHandler(
        [this](const QUrl& url, NavigationDecision::Destination destination) { openLink(url, destination); });
    connect(htmlView_, &HTMLContentView::hoveredLinkChanged, this, &MessageDetailView::setHoveredLink);
    connect(htmlView_, &HTMLContentView::loadingChanged, this, &MessageDetailView::updateLoading);
    connect(&model, &InboxViewModel::contentThemeChanged, this,
            [this] { htmlView_->setTheme(model_->contentTheme()); });
    connect(&model, &InboxViewModel::linkOpenBehaviorChanged, this,
            [this] { htmlView_->setLinkOpenBehavior(model_->linkOpenBehavior()); });
    stack->addWidget(htmlView_);

    // Painted, not styled: a style sheet here would hand every view in the box the application's
    // palette instead of the column's dark one.
    box_ = new RoundedPanel(WindowPalette::gray25(), WindowPalette::gray25(), column_);
    // The box holds the text pane, the raw pane, the empty state and, in checks mode, the report;
    // `placeContent` shows one of them at a time.
    boxLayout_ = new QVBoxLayout(box_);
    boxLayout_->setContentsMargins(18, 18, 18, 18);
    textPane_ = new RawTextView(box_);
    textPane_->setAccessibleName(tr("Message text"));
    rawPane_ = new RawTextView(box_);
    rawPane_->setAccessibleName(tr("Raw source"));
    boxLayout_->addWidget(textPane_);
    boxLayout_->addWidget(rawPane_);
    // Both panes report their own loading, so the indicator can stay up while a large text is laid
    // out.
    for (RawTextView* pane : {textPane_, rawPane_})
        connect(pane, &RawTextView::loadingChanged, this, &MessageDetailView::updateLoading);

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
    // Only this label gets a style sheet, with the palette's secondary label colour written as
    // #AARRGGBB.
    emptyText_->setStyleSheet(
        QStringLiteral("color: %1").arg(WindowPalette::secondaryLabel(palette()).name(QColor::HexArgb)));
    empty->addWidget(icon);
    empty->addWidget(emptyText_);
    boxLayout_->addWidget(emptyState_);
    stack->addWidget(box_);

    attachments_ = new AttachmentsSection(column_);
    stack->addWidget(attachments_);
    connect(attachments_, &AttachmentsSection::previewRequested, this, &MessageDetailView::previewAttachment);
    connect(attachments_, &AttachmentsSection::revealRequested, this,
            [this](const EmailAttachment& attachment) {
                if (model_)
                    model_->operations().revealAttachment(attachment);
            });
    stack->addSpacing(8);

    outer->addWidget(column_);
    outer->addStretch(1);
    setWidget(page);

    // The badge is a child of the scroll area, not of the scrolled page, so it keeps its place in
    // the viewport while the page scrolls.
    badge_ = new HoveredLinkBadge(this);

    // Every content widget starts hidden; `show` and `placeContent` decide what appears.
    for (RawTextView* pane : {textPane_, rawPane_})
        pane->hide();
    emptyState_->hide();
    htmlView_->hide();
    box_->hide();
    attachments_->hide();

    // A hovered link belongs to the content on screen, so it is cleared before the new mode's
    // content is placed.
    connect(&model, &InboxViewModel::viewModeChanged, this, [this] {
        setHoveredLink({});
        showContent();
    });
    // Checks again whether the view model's raw source belongs to the shown message. Passing true
    // means a change that carries no owner ID counts as this message's. The raw pane is redrawn
    // only when it is the current content.
    auto rawChanged = [this] {
        rawIsCurrent_ = rawBelongsToShown(true);
        if (content_ == Content::rawPane) {
            showRaw();
            updateLoading();
        }
    };
    connect(&model, &InboxViewModel::rawContentChanged, this, rawChanged);
    connect(&model, &InboxViewModel::decodeQuotedPrintableInRawChanged, this, rawChanged);
}

MessageDetailView::~MessageDetailView() = default;

// A null message hides the column and bumps the generation, which makes any pending read, path
// lookup or bodies load drop its result. A message with the same ID refreshes the header, the mode
// bar and the attachments row but keeps the content, the scroll position and the prepared HTML. A
// new message gets a new generation, a scroll back to the top and either immediate content or a
// bodies read. Passing false to `rawBelongsToShown` means raw text that carries no owner ID is not
// taken as this message's.
void MessageDetailView::show(const MessagePtr& message) {
    const bool sameID = message && listing_ && message->id == listing_->id;
    listing_ = message;
    if (!message) {
        ++generation_;
        full_ = nullptr;
        column_->hide();
        setHoveredLink({});
        loading_->setLoading(false);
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
    // The generation is bumped before any work starts, so anything started for the earlier message
    // sees a mismatch and discards its result.
    attachments_->setMessage(message);
    if (!message->attachments.empty())
        resolveAttachmentPaths(message, generation);
    full_ = nullptr;
    // The view model may hold this message's source already (its load ended before this switch, or
    // the load that replaced it was superseded): then no change of it follows.
    rawIsCurrent_ = rawBelongsToShown(false);
    setHoveredLink({});
    // A new message starts at the top with unbounded pane heights, so nothing of the previous
    // layout carries over.
    verticalScrollBar()->setValue(0);
    textPane_->setBoundHeight(0);
    rawPane_->setBoundHeight(0);
    prepared_.reset();
    // A record that already carries its bodies gets its HTML prepared right here on the GUI thread
    // and is shown at once. A listing record shows an empty box, because `full_` is null and the
    // content is `none`, while its bodies are read on the pool.
    if (!MessageReader::isListingRecord(message)) {
        full_ = message;
        const QString token = PreviewSchemeHandler::newToken();
        prepared_ = PreparedHTML{message->id, token,
                                 std::make_shared<const std::string>(PreviewHTML::prepare(
                                     message->htmlBody, message->attachments, token.toStdString()))};
        showContent();
        emit fullRecordLoaded();
        return;
    }
    showContent();
    readFullRecord(message, generation);
}

// The pool work captures only the shared reader, the listing and the token, never `this`. After
// the await, the QPointer shows whether the view still exists, and the generation shows whether
// another message was shown meanwhile.
QCoro::Task<> MessageDetailView::readFullRecord(MessagePtr listing, std::uint64_t generation) {
    QPointer<MessageDetailView> self(this);
    if (!model_)
        co_return;
    std::shared_ptr<const MessageReader> reader = model_->messageReader();
    // The preview's preparation is linear in the body and runs with the read, once per message.
    const QString token = PreviewSchemeHandler::newToken();
    struct Read {
        MessagePtr full;
        std::shared_ptr<const std::string> html;
    };
    Read read;
    try {
        // A body that cannot be found gives an empty `Read`, which is handled the same way as an
        // exception.
        auto work = [reader, listing, token = token.toStdString()]() -> Read {
            std::optional<FullMessage> found = reader->withBodies(*listing);
            if (!found)
                return {};
            MessagePtr record = found->record();
            return {record, std::make_shared<const std::string>(
                                PreviewHTML::prepare(record->htmlBody, record->attachments, token))};
        };
        read = co_await onTaskPool(std::move(work));
    } catch (const std::exception&) {
        read = {};
    }
    // The check runs after the await, because both the view and the shown message can change while
    // the pool works.
    if (!self || generation != generation_)
        co_return;
    MessagePtr full = read.full;
    // `prepared_` is set only when the bodies were read. A failure leaves it unset from `show`,
    // and `full_` falls back to the listing.
    if (full)
        prepared_ = PreparedHTML{full->id, token, read.html};
    // Unreadable bodies: the listing record (no bodies) gives the modes' empty states.
    full_ = full ? full : listing;
    showContent();
    emit fullRecordLoaded();
}

// When the view model records which message its raw source belongs to, the IDs decide. Without an
// owner, the answer is the caller's flag.
bool MessageDetailView::rawBelongsToShown(bool changedSinceShown) const {
    if (!model_ || !listing_)
        return false;
    const std::optional<UUID>& owner = model_->rawContentMessageID();
    return owner ? *owner == listing_->id : changedSinceShown;
}

void MessageDetailView::setHoveredLink(const QString& url) {
    badge_->setLink(url);
    placeBadge();
}

// The message ID joined with the pane key ("/raw", "/text" or "/source") is given to the pane's
// identity along with the text. A missing listing gives an empty ID.
void MessageDetailView::showPane(RawTextView* pane, const QString& key, const QString& text,
                                 bool monospaced) {
    const QString id = listing_ ? QString::fromStdString(listing_->id.string()) : QString();
    pane->update(RawTextView::identity(id + key, text), text, monospaced);
}

void MessageDetailView::showEmptyState(const QString& text) {
    content_ = Content::emptyState;
    emptyText_->setText(text);
    emptyState_->show();
}

// When the raw source is this message's and larger than `selfSizeLimit`, it is copied, optionally
// decoded and converted on the pool. Otherwise the view model's display text is used. Empty text
// becomes "No raw data available" only when the source is this message's. When it is not, the pane
// is cleared while the loading indicator waits, because `isAwaitingContent` checks
// `rawIsCurrent_`.
void MessageDetailView::showRaw() {
    QString text;
    if (rawIsCurrent_ && model_) {
        // The text the view model's rawDisplayText gives, made from the shared source: for a large
        // one, copying, decoding and converting tens of megabytes is the pool's work.
        const std::shared_ptr<const std::string> raw = model_->sharedRawContent();
        if (raw->size() > std::size_t(RawTextView::selfSizeLimit)) {
            fillPane(
                rawPane_, QStringLiteral("/raw"), raw->size(),
                [raw, decode = model_->decodeQuotedPrintableInRaw()] {
                    return QString::fromStdString(decode ? QuotedPrintableBodies::decode(*raw) : *raw);
                },
                true);
            return;
        }
        text = QString::fromStdString(model_->rawDisplayText());
    }
    // This also covers raw text that is not yet current, which leaves `text` empty, so the pane
    // shows nothing rather than the empty-state words.
    if (text.isEmpty())
        text = rawIsCurrent_ ? tr("No raw data available") : QString();
    fillPane(
        rawPane_, QStringLiteral("/raw"), 0, [text] { return text; }, true);
}

// Every call bumps `paneRequests_`, so a pool conversion started by an earlier call discards its
// result. Up to `selfSizeLimit` bytes, the text is made and shown synchronously. Beyond that, the
// conversion task is started and not awaited: it runs on by itself after its first suspension.
void MessageDetailView::fillPane(RawTextView* pane, const QString& key, std::size_t bytes,
                                 std::function<QString()> make, bool monospaced) {
    ++paneRequests_;
    preparingPane_ = false;
    if (bytes <= std::size_t(RawTextView::selfSizeLimit)) {
        showPane(pane, key, make(), monospaced);
        return;
    }
    fillPaneOnPool(pane, key, std::move(make), monospaced); // runs on by itself
}

QCoro::Task<> MessageDetailView::fillPaneOnPool(RawTextView* pane, QString key, std::function<QString()> make,
                                                bool monospaced) {
    QPointer<MessageDetailView> self(this);
    const std::uint64_t request = paneRequests_;
    // `request` is the counter value after the caller's increment, so only the newest fill or
    // placement can land.
    const QString id = listing_ ? QString::fromStdString(listing_->id.string()) : QString();
    // Another message's text must not stay while this one is converted; the same message's does.
    if (pane->shownKey() != id + key)
        showPane(pane, key, QString(), monospaced);
    // Set after the pane is cleared, so `isAwaitingContent` reports the conversion while it runs.
    preparingPane_ = true;
    // Converting, hashing and splitting tens of megabytes would stall the window.
    auto prepare = [make = std::move(make), fullKey = id + key] {
        return RawTextView::prepare(fullKey, make());
    };
    RawTextView::Prepared prepared = co_await onTaskPool(std::move(prepare));
    // The result is dropped if the view is gone or if any later `fillPane` or `placeContent`
    // bumped the counter meanwhile.
    if (!self || request != paneRequests_)
        co_return;
    preparingPane_ = false;
    pane->update(std::move(prepared), monospaced);
    updateLoading();
}

// This drives the loading indicator. With no content placed, a listing means the bodies are still
// being read. The raw pane also waits while the view model's source belongs to another message.
bool MessageDetailView::isAwaitingContent() const {
    switch (content_) {
    case Content::none:
        return listing_ != nullptr; // the bodies are being read
    case Content::rawPane:
        return !rawIsCurrent_ || preparingPane_ || rawPane_->isLoading();
    case Content::textPane:
        return preparingPane_ || textPane_->isLoading();
    case Content::htmlPreview:
        return htmlView_->isLoading();
    case Content::emptyState:
    case Content::headersTable:
    case Content::checksReport:
        return false;
    }
    return false;
}

// Names the widget that the loading indicator stands in for. The headers table has no holder and
// stays visible, while the web view replaces the box in HTML mode.
QWidget* MessageDetailView::contentHolder() const {
    switch (content_) {
    case Content::htmlPreview:
        return htmlView_;
    case Content::headersTable:
        return nullptr;
    case Content::none:
    case Content::textPane:
    case Content::rawPane:
    case Content::emptyState:
    case Content::checksReport:
        return box_;
    }
    return box_;
}

// The holder's visibility is read from `isShowing()` after `setLoading`, not from the loading flag
// itself.
void MessageDetailView::updateLoading() {
    loading_->setLoading(isAwaitingContent());
    if (QWidget* holder = contentHolder())
        holder->setVisible(!loading_->isShowing());
}

void MessageDetailView::showContent() {
    placeContent();
    updateLoading();
}

// Bumps `paneRequests_` so a conversion for the previous content cannot land, then hides every
// content widget and picks one by mode. Raw mode needs no `full_`, since it reads the view model's
// source. Every other mode shows an empty box until the bodies arrive.
void MessageDetailView::placeContent() {
    if (!model_ || !listing_)
        return;
    // Whatever a pane was waiting for belongs to the content shown before.
    ++paneRequests_;
    preparingPane_ = false;
    const MessageViewMode mode = model_->viewMode();
    // While checks mode stays on, the report view is kept and gets each new message through
    // `setMessage`. Leaving the mode destroys it.
    if (mode != MessageViewMode::checks && checks_) {
        // The report lives only while its mode is shown.
        delete checks_;
        checks_ = nullptr;
    }
    // In HTML mode the web view is not hidden here, so reloading the same page does not blank it.
    // Its visibility is decided below.
    if (mode != MessageViewMode::html)
        htmlView_->hide();
    // The table sorts its rows when it is made: made anew for every showing.
    delete headersTable_;
    // Deleting a null table is a no-op, so this runs in every mode.
    headersTable_ = nullptr;
    textPane_->hide();
    rawPane_->hide();
    emptyState_->hide();
    box_->show();

    if (mode == MessageViewMode::raw) {
        content_ = Content::rawPane;
        showRaw();
        rawPane_->show();
        return;
    }
    if (!full_) {
        // The bodies are being read: an empty box, never the previous message's content.
        content_ = Content::none;
        htmlView_->hide();
        return;
    }
    const EmailMessage& message = *full_;
    switch (mode) {
    case MessageViewMode::html:
        // HTML mode falls back in steps: a non-empty HTML body goes to the web view; otherwise the
        // text body goes to the proportional pane, untrimmed; otherwise the empty state is shown.
        if (message.htmlBody && !message.htmlBody->empty()) {
            content_ = Content::htmlPreview;
            box_->hide();
            showHTMLPreview(message);
            return;
        }
        htmlView_->hide();
        if (message.textBody) {
            content_ = Content::textPane;
            fillPane(
                textPane_, QStringLiteral("/text"), message.textBody->size(),
                [full = full_] { return QString::fromStdString(*full->textBody); }, false);
            textPane_->show();
        } else {
            showEmptyState(tr("No HTML content available"));
        }
        return;
    case MessageViewMode::text:
        content_ = Content::textPane;
        if (message.textBody) {
            // Text mode trims the text body. With only HTML present, it shows the HTML source
            // monospaced under "/source", so it never shares an identity with "/text".
            fillPane(
                textPane_, QStringLiteral("/text"), message.textBody->size(),
                [full = full_] { return QString::fromStdString(*full->textBody).trimmed(); }, false);
            textPane_->show();
        } else if (message.htmlBody) {
            fillPane(
                textPane_, QStringLiteral("/source"), message.htmlBody->size(),
                [full = full_] { return QString::fromStdString(*full->htmlBody); }, true);
            textPane_->show();
        } else {
            showEmptyState(tr("No text content available"));
        }
        return;
    case MessageViewMode::headers:
        if (!message.headers.empty()) {
            content_ = Content::headersTable;
            box_->hide();
            // The table is inserted just above the box in the column's stack. It belongs to the
            // column and is deleted at the next placement.
            headersTable_ = new HeadersTableView(message.headers, column_);
            auto* stack = static_cast<QVBoxLayout*>(column_->layout());
            stack->insertWidget(stack->indexOf(box_), headersTable_);
        } else {
            showEmptyState(tr("No headers available"));
        }
        return;
    case MessageViewMode::checks:
        content_ = Content::checksReport;
        if (!checks_) {
            // The report view is made lazily inside the box, the first time checks mode is shown.
            checks_ = new EmailChecksView(box_);
            boxLayout_->addWidget(checks_);
        }
        checks_->setMessage(full_);
        checks_->show();
        return;
    case MessageViewMode::raw:
        return;
    }
}

void MessageDetailView::showHTMLPreview(const EmailMessage& message) {
    HTMLViewer::Document document;
    document.message = full_;
    document.reader = model_->messageReader();
    // Preparations are reused only for the same message ID. Until one exists, the stored body is
    // shown under a new token; `readFullRecord` then sets the prepared HTML and places the content
    // again.
    if (!prepared_ || prepared_->messageID != message.id) {
        // Not prepared yet: the body as stored, under a token of its own, until the preparation.
        prepared_ = PreparedHTML{message.id, PreviewSchemeHandler::newToken(),
                                 std::make_shared<const std::string>(*message.htmlBody)};
    }
    document.html = prepared_->html;
    document.token = prepared_->token;
    htmlView_->setDocument(document);
    htmlView_->show();
}

// Desktop links are passed to the workspace fully percent-encoded. In-app links open in the shared
// browser. `none` and `thisView` need nothing here.
void MessageDetailView::openLink(const QUrl& url, NavigationDecision::Destination destination) {
    if (!model_)
        return;
    switch (destination) {
    case NavigationDecision::Destination::desktop:
        model_->workspace().openURL(url.toString(QUrl::FullyEncoded).toStdString());
        return;
    case NavigationDecision::Destination::inAppBrowser:
        InAppBrowser::shared(defaults_, model_->workspace()).open(url);
        return;
    case NavigationDecision::Destination::none:
    case NavigationDecision::Destination::thisView:
        return;
    }
}

void MessageDetailView::setSystemAppearance(SystemAppearance* appearance) {
    htmlView_->setSystemIsDark(appearance && appearance->isDark());
    if (appearance) {
        // The QPointer makes a change reported after this view is destroyed do nothing.
        appearance->addChangeHandler([self = QPointer<MessageDetailView>(this), appearance] {
            if (self)
                self->htmlView_->setSystemIsDark(appearance->isDark());
        });
    }
}

void MessageDetailView::placeBadge() {
    badge_->placeIn(viewport()->geometry());
}

int MessageDetailView::visibleContentHeight() const {
    return viewport()->height() - 72;
}

void MessageDetailView::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, so the viewport already has its new size when the height is
    // measured.
    QScrollArea::resizeEvent(event);
    // The viewport height less a fixed 72 pixels is handed to both panes, the web view and the
    // attachments section as the height they may use.
    const int visible = visibleContentHeight();
    textPane_->setViewportHeight(visible);
    rawPane_->setViewportHeight(visible);
    htmlView_->setVisibleHeightLimit(visible);
    attachments_->setVisibleHeightLimit(visible);
    placeBadge();
}

QCoro::Task<> MessageDetailView::resolveAttachmentPaths(MessagePtr message, std::uint64_t generation) {
    QPointer<MessageDetailView> self(this);
    if (!model_)
        co_return;
    std::shared_ptr<const MessageReader> reader = model_->messageReader();
    // Drag-out needs the paths at once when a drag starts, so they are found beforehand; only files
    // the store's opener accepts get one.
    auto resolve = [reader, message] {
        // Only attachments whose file the reader could open get an entry. A failed lookup leaves
        // that row without a path and does not stop the others.
        std::map<UUID, std::filesystem::path> paths;
        for (const EmailAttachment& attachment : message->attachments) {
            try {
                paths[attachment.id] =
                    reader->openFile(*message, attachment.storage.relativePath).resolvedPath();
            } catch (const std::exception&) {
                // Missing or refused: the row stays undraggable.
            }
        }
        return paths;
    };
    std::map<UUID, std::filesystem::path> paths = co_await onTaskPool(std::move(resolve));
    // Paths found for an earlier message are dropped if another message has been shown since.
    if (!self || generation != generation_)
        co_return;
    attachments_->setFilePaths(std::move(paths));
}

void MessageDetailView::previewAttachment(const EmailAttachment& attachment) {
    if (!listing_)
        return;
    // The shared window shows the file name and a loading state at once. The bumped request number
    // makes any earlier preview load discard its result.
    previewWindow_ = &AttachmentPreviewWindow::shared();
    previewWindow_->showLoading(QString::fromStdString(attachment.fileName));
    loadPreview(listing_, attachment, ++previewRequests_);
}

QCoro::Task<> MessageDetailView::loadPreview(MessagePtr owner, EmailAttachment attachment,
                                             std::uint64_t request) {
    QPointer<MessageDetailView> self(this);
    if (!model_)
        co_return;
    std::shared_ptr<const MessageReader> reader = model_->messageReader();
    auto load = [reader, owner, attachment] { return AttachmentPreview::load(*reader, *owner, attachment); };
    // The load runs on the pool with the shared reader and copies of the owner and the attachment,
    // none of it tied to `this`.
    AttachmentPreview preview = co_await onTaskPool(std::move(load));
    // Only the last preview asked for is shown.
    if (!self || request != previewRequests_ || !previewWindow_)
        co_return;
    // Only the request number is checked, not the generation, so the newest preview still opens
    // even if another message was shown while it loaded.
    previewWindow_->showPreview(std::move(preview));
}

} // namespace postlark
