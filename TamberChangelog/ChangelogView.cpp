// ChangelogView.cpp - the content of the What's New window: loading, the changelog, or a failure.
#include "TamberChangelog/ChangelogView.hpp"

#include "TamberChangelog/ChangelogDocument.hpp"
#include "TamberChangelog/ChangelogLoader.hpp"
#include "TamberChangelog/LinkGate.hpp"
#include "TamberChangelog/TextStyle.hpp"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace tamber {

namespace {

// The versions built before the first paint, then per turn of the event loop: a window's worth
// first, and parts small enough that scrolling and resizing stay smooth while the rest is added.
constexpr std::size_t firstPartVersions = 30;
constexpr std::size_t laterPartVersions = 25;

} // namespace

ChangelogView::ChangelogView(QUrl feedURL, PoolRunner runOnPool, QWidget* parent)
    : QStackedWidget(parent), feedURL_(std::move(feedURL)), runOnPool_(std::move(runOnPool)) {
    setAccessibleName(tr("What's New"));

    loadingPage_ = new QWidget(this);
    auto* loadingLayout = new QVBoxLayout(loadingPage_);
    auto* spinner = new QProgressBar(loadingPage_);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    spinner->setAccessibleName(tr("Loading the changelog"));
    loadingLayout->addStretch();
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    loadingLayout->addStretch();

    failedPage_ = new QWidget(this);
    auto* failedLayout = new QVBoxLayout(failedPage_);
    failedLayout->setContentsMargins(32, 32, 32, 32);
    failedLayout->setSpacing(12);
    auto* symbol = new QLabel(failedPage_);
    const QIcon icon = QIcon::fromTheme(QStringLiteral("network-error"),
                                        style()->standardIcon(QStyle::SP_MessageBoxWarning));
    symbol->setPixmap(icon.pixmap(40, 40));
    symbol->setAccessibleName(tr("Network error"));
    auto* headline = new QLabel(tr("Couldn't load the changelog"), failedPage_);
    headline->setTextFormat(Qt::PlainText);
    headline->setFont(TextStyle::font(font(), TextStyle::headline, QFont::DemiBold));
    headline->setAlignment(Qt::AlignCenter);
    failureLabel_ = new QLabel(failedPage_);
    failureLabel_->setTextFormat(Qt::PlainText);
    failureLabel_->setWordWrap(true);
    failureLabel_->setAlignment(Qt::AlignCenter);
    failureLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextStyle::makeCaption(*failureLabel_);
    tryAgainButton_ = new QPushButton(tr("Try Again"), failedPage_);
    tryAgainButton_->setAccessibleName(tr("Try Again"));
    tryAgainButton_->setDefault(true);
    failedLayout->addStretch();
    failedLayout->addWidget(symbol, 0, Qt::AlignCenter);
    failedLayout->addWidget(headline);
    failedLayout->addWidget(failureLabel_);
    failedLayout->addWidget(tryAgainButton_, 0, Qt::AlignCenter);
    failedLayout->addStretch();
    connect(tryAgainButton_, &QPushButton::clicked, this, &ChangelogView::tryAgain);

    browser_ = new QTextBrowser(this);
    browser_->setAccessibleName(tr("Changelog"));
    browser_->setReadOnly(true);
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    browser_->setFrameShape(QFrame::NoFrame);
    browser_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Dates follow the width of the text area; only the headers in sight are moved at once, the
    // others as they scroll into sight, so a resize costs a few edits, not one per version.
    browser_->viewport()->installEventFilter(this);
    connect(browser_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { alignVisibleDates(); });
    connect(browser_, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { LinkGate::open(url); });

    addWidget(loadingPage_);
    addWidget(failedPage_);
    addWidget(browser_);
    setCurrentWidget(loadingPage_);
}

ChangelogView::~ChangelogView() = default;

QString ChangelogView::failureText() const {
    return failureLabel_->text();
}

void ChangelogView::showFeed(ChangelogFeed feed) {
    feed_ = std::move(feed);
    buildDocument();
    setState(State::loaded);
    // The scroll bar may have come or gone while the first part was laid out.
    alignVisibleDates();
}

void ChangelogView::buildDocument() {
    QTextDocument& document = *browser_->document();
    ChangelogDocument::clear(document);
    builtVersions_ = std::min(firstPartVersions, feed_.versions.size());
    ChangelogDocument::append(document, feed_, 0, builtVersions_, browser_->palette(),
                              browser_->viewport()->width());
    // The browser's own cursor sat at the start of the empty document and moved along with the
    // text: put it back, so the changelog opens at its latest version.
    browser_->moveCursor(QTextCursor::Start);
    const unsigned generation = ++documentGeneration_;
    if (builtVersions_ < feed_.versions.size())
        QTimer::singleShot(0, this, [this, generation] { appendNextPart(generation); });
}

void ChangelogView::appendNextPart(unsigned generation) {
    // A newer feed or palette started a new document: this part belongs to the old one.
    if (generation != documentGeneration_)
        return;
    const std::size_t to = std::min(builtVersions_ + laterPartVersions, feed_.versions.size());
    ChangelogDocument::append(*browser_->document(), feed_, builtVersions_, to, browser_->palette(),
                              browser_->viewport()->width());
    builtVersions_ = to;
    if (builtVersions_ < feed_.versions.size())
        QTimer::singleShot(0, this, [this, generation] { appendNextPart(generation); });
}

void ChangelogView::showFailure(const QString& sentence) {
    failureLabel_->setText(sentence);
    failureLabel_->setAccessibleName(sentence);
    setState(State::failed);
}

void ChangelogView::setState(State state) {
    state_ = state;
    switch (state) {
    case State::loading:
        setCurrentWidget(loadingPage_);
        break;
    case State::loaded:
        setCurrentWidget(browser_);
        break;
    case State::failed:
        setCurrentWidget(failedPage_);
        break;
    }
    emit stateChanged();
}

void ChangelogView::load(const CancelFlag& cancel) {
    QPointer<ChangelogView> view(this);
    runOnPool_([view, url = feedURL_, cancel] {
        DecodeResult<ChangelogFeed> result = ChangelogLoader::load(url, cancel);
        postToMainThread([view, result = std::move(result)]() mutable {
            if (!view)
                return;
            if (result.ok())
                view->showFeed(std::move(*result.value));
            else
                view->showFailure(result.error);
        });
    });
}

void ChangelogView::tryAgain() {
    setState(State::loading);
    load({});
}

void ChangelogView::showEvent(QShowEvent* event) {
    QStackedWidget::showEvent(event);
    // A window restored from the taskbar is no new appearance; only an explicit show is.
    if (event->spontaneous())
        return;
    load(appearance_.start());
}

void ChangelogView::hideEvent(QHideEvent* event) {
    QStackedWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    appearance_.cancel();
}

bool ChangelogView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == browser_->viewport() && event->type() == QEvent::Resize)
        alignVisibleDates();
    return QStackedWidget::eventFilter(watched, event);
}

void ChangelogView::alignVisibleDates() {
    if (state_ != State::loaded)
        return;
    QWidget* viewport = browser_->viewport();
    // A screen's worth of blocks either side, so a short scroll finds its dates in place.
    const int first = browser_->cursorForPosition(QPoint(0, 0)).blockNumber();
    const int last = browser_->cursorForPosition(QPoint(0, viewport->height() - 1)).blockNumber();
    const int spare = last - first + 10;
    ChangelogDocument::alignDates(*browser_->document(), viewport->width(), first - spare, last + spare);
}

void ChangelogView::changeEvent(QEvent* event) {
    QStackedWidget::changeEvent(event);
    // The document's colours come from the palette: follow a switch between light and dark.
    if (event->type() == QEvent::PaletteChange && state_ == State::loaded)
        buildDocument();
}

} // namespace tamber
