// InAppBrowser.cpp - the application's one small browser window for links from the preview.
#include "viewer/html/InAppBrowser.hpp"

#include "platform/UserDefaults.hpp"
#include "platform/Workspace.hpp"
#include "viewer/html/InAppBrowserNavigationPolicy.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/SymbolIcon.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace postlark {

namespace {

QString defaultTitle() {
    return QStringLiteral("Postlark Browser");
}

InAppBrowser*& sharedWindow() {
    static InAppBrowser* window = nullptr;
    return window;
}

/// The page's navigation requests go to the browser's policy; URLs for the desktop are opened from
/// the loop, never from inside the engine's callback.
class BrowserPage final : public QWebEnginePage {
public:
    BrowserPage(QWebEngineProfile* profile, QObject* parent, Workspace& workspace)
        : QWebEnginePage(profile, parent), workspace_(workspace) {}

    void handOut(const QUrl& url, NavigationDecision decision) {
        switch (decision.destination) {
        case NavigationDecision::Destination::none:
        case NavigationDecision::Destination::inAppBrowser:
            return;
        case NavigationDecision::Destination::desktop:
            QMetaObject::invokeMethod(
                this, [this, url] { workspace_.openURL(url.toString(QUrl::FullyEncoded).toStdString()); },
                Qt::QueuedConnection);
            return;
        case NavigationDecision::Destination::thisView:
            QMetaObject::invokeMethod(
                this, [this, url] { load(url); }, Qt::QueuedConnection);
            return;
        }
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        const NavigationDecision decision = InAppBrowserNavigationPolicy::navigation(url, type, isMainFrame);
        handOut(url, decision);
        return decision.accept;
    }

private:
    Workspace& workspace_;
};

QToolButton* toolbarButton(const QString& symbol, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setIconSize(QSize(16, 16));
    const QPalette& colours = button->palette();
    SymbolIcon::apply(button, symbol, colours.color(QPalette::ButtonText),
                      colours.color(QPalette::Disabled, QPalette::ButtonText));
    return button;
}

} // namespace

InAppBrowser& InAppBrowser::shared(UserDefaults& defaults, Workspace& workspace) {
    InAppBrowser*& window = sharedWindow();
    if (!window) {
        window = new InAppBrowser(defaults, workspace);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [] {
            delete sharedWindow();
            sharedWindow() = nullptr;
        });
    }
    return *window;
}

InAppBrowser* InAppBrowser::existing() {
    return sharedWindow();
}

InAppBrowser::InAppBrowser(UserDefaults& defaults, Workspace& workspace, QWidget* parent)
    : QWidget(parent, Qt::Window), defaults_(defaults), workspace_(workspace) {
    setWindowTitle(defaultTitle());
    setAccessibleName(defaultTitle());
    // No storage name: off the record. Its default storage path could be the store root, where an
    // engine folder would pass for a mailbox.
    profile_ = new QWebEngineProfile(this);
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    connect(profile_, &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest* download) { download->cancel(); });

    auto* page = new BrowserPage(profile_, this, workspace_);
    page_ = page;
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    connect(page_, &QWebEnginePage::newWindowRequested, this, [page](QWebEngineNewWindowRequest& request) {
        page->handOut(request.requestedUrl(), InAppBrowserNavigationPolicy::newWindow(
                                                  request.requestedUrl(), request.isUserInitiated()));
    });
    connect(page_, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                page_->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(page_, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(page_, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(page_, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });

    back_ = toolbarButton(QStringLiteral("chevron.left"), tr("Back"), this);
    forward_ = toolbarButton(QStringLiteral("chevron.right"), tr("Forward"), this);
    reload_ = toolbarButton(QStringLiteral("arrow.clockwise"), tr("Reload"), this);
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(back_, &QToolButton::clicked, page_, [this] { page_->triggerAction(QWebEnginePage::Back); });
    connect(forward_, &QToolButton::clicked, page_,
            [this] { page_->triggerAction(QWebEnginePage::Forward); });
    connect(reload_, &QToolButton::clicked, page_, [this] { page_->triggerAction(QWebEnginePage::Reload); });
    // The history changes when a page commits, which the end of its load may follow late.
    for (QWebEnginePage::WebAction history : {QWebEnginePage::Back, QWebEnginePage::Forward})
        connect(page_->action(history), &QAction::changed, this, &InAppBrowser::updateNavigationButtons);

    address_ = new QLineEdit(this);
    address_->setReadOnly(true);
    address_->setAccessibleName(tr("Address"));
    address_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spinner_ = new QProgressBar(this);
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(48, 8);
    spinner_->setAccessibleName(tr("Loading"));
    spinner_->hide();

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 12, 10);
    bar->setSpacing(8);
    bar->addWidget(back_);
    bar->addWidget(forward_);
    bar->addWidget(reload_);
    bar->addWidget(address_, 1);
    bar->addWidget(spinner_);
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFixedHeight(1);

    view_ = new QWebEngineView(this);
    view_->setPage(page_);
    view_->setAccessibleName(tr("Page"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(separator);
    layout->addWidget(view_, 1);

    connect(page_, &QWebEnginePage::loadStarted, this, [this] {
        spinner_->show();
        showAddress();
        updateNavigationButtons();
    });
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        spinner_->hide();
        updateNavigationButtons();
        if (!ok)
            return; // the address stays as the start put it; the title stays
        showAddress();
        updateTitle();
    });
    // The engine gives the new address only when the load commits, not at its start. A new title
    // is the committed document's, so it is shown at once: a page whose script sends it to a mail
    // address finishes its load late (the engine takes seconds over the refused navigation), and
    // the previous page's title stood over its content until then.
    connect(page_, &QWebEnginePage::urlChanged, this, [this] {
        showAddress();
        followShownDocument();
    });
    connect(page_, &QWebEnginePage::titleChanged, this, [this] {
        updateTitle();
        followShownDocument();
    });
    // The engine's address and title signals can trail the document on screen by seconds, or stop
    // short of its title, while a refused navigation keeps the load going: while loading, and once
    // it ends, the address and title are taken from the document itself.
    documentCheck_ = new QTimer(this);
    documentCheck_->setInterval(250);
    connect(documentCheck_, &QTimer::timeout, this, &InAppBrowser::followShownDocument);
    connect(page_, &QWebEnginePage::loadStarted, documentCheck_, qOverload<>(&QTimer::start));
    connect(page_, &QWebEnginePage::loadFinished, this, [this] {
        documentCheck_->stop();
        followShownDocument();
    });

    resize(1024, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    if (const auto saved = defaults_.string(geometryDefaultsKey))
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved)));
}

InAppBrowser::~InAppBrowser() {
    // The engine wants every page of a profile gone before the profile.
    delete page_;
    delete profile_;
}

bool InAppBrowser::isLoading() const {
    return !spinner_->isHidden();
}

void InAppBrowser::open(const QUrl& url) {
    page_->load(url);
    address_->setText(url.toString());
    show();
    raise();
    activateWindow();
}

void InAppBrowser::updateNavigationButtons() {
    back_->setEnabled(page_->action(QWebEnginePage::Back)->isEnabled());
    forward_->setEnabled(page_->action(QWebEnginePage::Forward)->isEnabled());
}

void InAppBrowser::showAddress() {
    if (!page_->url().isEmpty())
        address_->setText(page_->url().toString());
}

void InAppBrowser::followShownDocument() {
    page_->runJavaScript(
        QStringLiteral("[location.href, document.title]"), QWebEngineScript::ApplicationWorld,
        [browser = QPointer<InAppBrowser>(this)](const QVariant& result) {
            const QVariantList document = result.toList();
            if (!browser || document.size() != 2)
                return;
            const QUrl url(document[0].toString());
            // An engine page without a document of its own (an error page) has none.
            if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
                return;
            browser->address_->setText(url.toString());
            browser->showTitle(url, document[1].toString());
        });
}

void InAppBrowser::updateTitle() {
    showTitle(page_->url(), page_->title());
}

void InAppBrowser::showTitle(const QUrl& url, const QString& title) {
    // The engine reports the address as the title of a page without one.
    const bool hasTitle = !title.isEmpty() && title != url.toString() &&
                          title != url.toString(QUrl::RemoveScheme).mid(2) && title != url.toDisplayString();
    if (hasTitle)
        setWindowTitle(PlainText::singleLine(title)); // a page's title is the page's to choose
    else
        setWindowTitle(url.host().isEmpty() ? defaultTitle() : url.host());
}

void InAppBrowser::saveGeometryToDefaults() {
    defaults_.setString(geometryDefaultsKey, saveGeometry().toBase64().toStdString());
}

void InAppBrowser::closeEvent(QCloseEvent* event) {
    // Closing only hides: the next link shows the same window with its history.
    event->ignore();
    hide();
}

void InAppBrowser::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    saveGeometryToDefaults();
}

} // namespace postlark
