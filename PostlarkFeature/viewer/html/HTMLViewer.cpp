// HTMLViewer.cpp - the sealed web view that shows one message's HTML in the preview.
#include "viewer/html/HTMLViewer.hpp"

#include "platform/TaskPoolAwaitable.hpp"
#include "viewer/html/LinkHoverBridge.hpp"
#include "viewer/html/PreviewHTML.hpp"
#include "viewer/html/PreviewNavigationPolicy.hpp"
#include "viewer/html/PreviewSchemeHandler.hpp"
#include "widgets/DarkWindowAppearance.hpp"
#include "widgets/RebuildScheduler.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QWebChannel>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace postlark {

namespace {

/// The page's navigation requests go to the view's policy.
class PreviewPage final : public QWebEnginePage {
public:
    using Decide = std::function<bool(const QUrl&, NavigationType, bool)>;

    PreviewPage(QWebEngineProfile* profile, QObject* parent, Decide decide)
        : QWebEnginePage(profile, parent), decide_(std::move(decide)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        return decide_(url, type, isMainFrame);
    }

private:
    Decide decide_;
};

QWebEngineScript applicationScript(const QString& name, const QString& source,
                                   QWebEngineScript::InjectionPoint point) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(point);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

/// Gives the isolated world the message handler the hover script posts to, over the web channel.
/// Messages sent before the channel is up wait in order.
QString channelShim() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll()) + QStringLiteral(R"JS(
(function() {
    var pending = [];
    var target = null;
    window.webkit = { messageHandlers: { linkHover: { postMessage: function(message) {
        if (target) { target.postMessage(message); } else { pending.push(message); }
    } } } };
    new QWebChannel(qt.webChannelTransport, function(channel) {
        target = channel.objects.linkHover;
        pending.forEach(function(message) { target.postMessage(message); });
        pending = [];
    });
})();
)JS");
}

constexpr int measureRetries = 40;
constexpr int measureRetryMilliseconds = 25;

} // namespace

QString HTMLViewer::linkHoverScript() {
    return QStringLiteral(R"JS((function() {
    function postHover(type, url) {
        try {
            if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.linkHover) {
                window.webkit.messageHandlers.linkHover.postMessage({ type: type, url: url || "" });
            }
        } catch (e) {}
    }
    function attach(anchor) {
        if (anchor.__postlarkHoverAttached) { return; }
        anchor.__postlarkHoverAttached = true;
        anchor.addEventListener("mouseenter", function() {
            postHover("enter", anchor.getAttribute("href") || anchor.href || "");
        });
        anchor.addEventListener("mouseleave", function() {
            postHover("leave", "");
        });
    }
    function scan(root) {
        (root || document).querySelectorAll("a[href]").forEach(attach);
    }
    if (document.readyState === "loading") {
        document.addEventListener("DOMContentLoaded", function() { scan(); });
    } else {
        scan();
    }
    // The pointer can leave the page without leaving an anchor (a fast exit, or scrolling).
    document.addEventListener("mouseleave", function() { postHover("leave", ""); }, true);
    window.addEventListener("blur", function() { postHover("leave", ""); });
    try {
        var observer = new MutationObserver(function(mutations) {
            mutations.forEach(function(mutation) {
                mutation.addedNodes.forEach(function(node) {
                    if (node.nodeType !== 1) { return; }
                    if (node.tagName === "A" && node.hasAttribute("href")) {
                        attach(node);
                    } else if (node.querySelectorAll) {
                        scan(node);
                    }
                });
            });
        });
        observer.observe(document.documentElement || document.body, { childList: true, subtree: true });
    } catch (e) {}
})();)JS");
}

QString HTMLViewer::contentHeightScript() {
    // Each of the four heights is at least the view's own height, so a document shorter than the
    // view is measured by the box of what its body holds.
    return QStringLiteral(R"JS((function() {
    var body = document.body;
    var html = document.documentElement;
    if (!body || !html) { return [0, window.innerWidth, window.innerHeight, 1]; }
    // Force layout.
    body.offsetHeight;
    var height = Math.max(body.scrollHeight, body.offsetHeight, html.scrollHeight, html.offsetHeight);
    var fitsView = height <= window.innerHeight;
    if (fitsView) {
        var range = document.createRange();
        range.selectNodeContents(body);
        var style = window.getComputedStyle(body);
        height = range.getBoundingClientRect().bottom + window.scrollY + parseFloat(style.paddingBottom) +
            parseFloat(style.borderBottomWidth) + parseFloat(style.marginBottom);
    }
    return [Math.ceil(height), window.innerWidth, window.innerHeight, fitsView ? 1 : 0];
})())JS");
}

HTMLViewer::HTMLViewer(QWidget* parent) : QWebEngineView(parent) {
    inputWatch_ = new RebuildScheduler(this, [this] { watchInput(); });
    setAccessibleName(tr("Message content"));
    setFocusPolicy(Qt::ClickFocus);
    // No storage name: off the record, so nothing of the preview reaches the disk.
    profile_ = new QWebEngineProfile(this);
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    handler_ = new PreviewSchemeHandler(this);
    profile_->installUrlSchemeHandler(PreviewSchemeHandler::schemeName(), handler_);

    page_ = new PreviewPage(profile_, this,
                            [this](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
                                return decideNavigation(url, type, isMainFrame);
                            });
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // The message list keeps the keyboard when a message loads.
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);

    bridge_ = new LinkHoverBridge(this);
    channel_ = new QWebChannel(this);
    channel_->registerObject(QStringLiteral("linkHover"), bridge_);
    page_->setWebChannel(channel_, QWebEngineScript::ApplicationWorld);
    page_->scripts().insert(applicationScript(QStringLiteral("postlark-channel"), channelShim(),
                                              QWebEngineScript::DocumentCreation));
    page_->scripts().insert(applicationScript(QStringLiteral("postlark-link-hover"), linkHoverScript(),
                                              QWebEngineScript::DocumentReady));
    // Hover reports reach the parent from the loop, never from inside the channel's callback.
    connect(bridge_, &LinkHoverBridge::entered, this, &HTMLViewer::postHoveredLink);
    connect(bridge_, &LinkHoverBridge::left, this, [this] { postHoveredLink({}); });

    connect(page_, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        // Never opened in the engine: a user's target=_blank click goes out like a clicked link.
        handOut(request.requestedUrl(), PreviewNavigationPolicy::newWindow(
                                            request.requestedUrl(), request.isUserInitiated(), behavior_));
    });
    connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            loadFinished_ = false;
            return;
        }
        // Only the end of the newest document's load; one still being themed keeps the view loading.
        // The notice's own address decides, not the page's, which the engine updates by a notice of
        // its own.
        if (pageLoadSerial_ == loadSerial_) {
            if (info.url() == currentURL_)
                setLoading(false);
            else if (loading_)
                loadAgainIfUnreported();
        }
        if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus)
            return; // a failed or cancelled load keeps the last height
        loadFinished_ = true;
        measure();
    });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
        // An empty card now; the next change loads again.
        loaded_.reset();
        loadFinished_ = false;
        setLoading(false);
        QMetaObject::invokeMethod(
            this, [this] { setMeasuredHeight(minimumContentHeight); }, Qt::QueuedConnection);
    });
    setPage(page_);

    widthSettled_.setSingleShot(true);
    widthSettled_.setInterval(150);
    connect(&widthSettled_, &QTimer::timeout, this, &HTMLViewer::measure);
    // The renderer lays out at a new size on its own time; a busy machine can keep it behind the
    // view for longer than the retries wait. Its next layout brings the measurement that was owed.
    connect(page_, &QWebEnginePage::contentsSizeChanged, this, [this] {
        ++layouts_;
        if (std::exchange(remeasureOnLayout_, false))
            widthSettled_.start();
    });
    watchInput();
}

HTMLViewer::~HTMLViewer() {
    // The engine wants every page of a profile gone before the profile.
    delete page_;
    delete profile_;
}

template <class Change> void HTMLViewer::changeContentHeight(Change change) {
    const int before = contentHeight();
    change();
    if (const int after = contentHeight(); after != before)
        emit contentHeightChanged(after);
}

void HTMLViewer::display(const Document& document, bool dark, int layoutWidth) {
    if (!document.message || !document.html)
        return;
    const LoadKey key{document.token, dark, layoutWidth};
    if (loaded_ && *loaded_ == key)
        return;
    loaded_ = key;
    measuring_ = false;
    remeasureOnLayout_ = false;
    if (messageID_ != document.message->id) {
        // A fresh message starts small, so the measurement is not inflated to the previous height.
        messageID_ = document.message->id;
        verifying_ = false;
        setMeasuredHeight(minimumContentHeight);
    }
    ++loadSerial_;
    loadFinished_ = false;
    setLoading(true);
    changeContentHeight([&] { largeDocument_ = document.html->size() > themeOnPoolSize; });
    QMetaObject::invokeMethod(
        this, [this] { postHoveredLink({}); }, Qt::QueuedConnection);
    if (largeDocument_) {
        themeOnPool(document, dark, loadSerial_); // runs on by itself
        return;
    }
    load(document, QByteArray::fromStdString(PreviewHTML::applyTheme(*document.html, dark)), dark);
}

QCoro::Task<> HTMLViewer::themeOnPool(Document document, bool dark, std::uint64_t serial) {
    QPointer<HTMLViewer> self(this);
    // The themed copy and the engine's copy of tens of megabytes, made where they cost the window nothing.
    auto theme = [html = document.html, dark] {
        return QByteArray::fromStdString(PreviewHTML::applyTheme(*html, dark));
    };
    QByteArray themed = co_await onTaskPool(std::move(theme));
    if (!self || serial != loadSerial_)
        co_return; // a newer document took its place
    load(document, std::move(themed), dark);
}

void HTMLViewer::load(const Document& document, QByteArray themed, bool dark) {
    handler_->setContent(document.token, std::move(themed), document.message, document.reader);
    currentURL_ = PreviewSchemeHandler::documentURL(document.token);
    pageLoadSerial_ = loadSerial_;
    page_->setBackgroundColor(dark ? QColor(30, 30, 30) : QColor(Qt::white));
    page_->load(currentURL_);
}

void HTMLViewer::loadAgainIfUnreported() {
    // A load started while another ran can end without a notice: the engine reports the end of the
    // first one only, and nothing of the second. Once the notices already on their way have come, an
    // engine at rest that has not reported this document's load is given it once more.
    const std::uint64_t serial = loadSerial_;
    QTimer::singleShot(0, this, [this, serial] {
        if (serial == loadSerial_ && pageLoadSerial_ == serial && loading_ && !page_->isLoading())
            page_->load(currentURL_);
    });
}

void HTMLViewer::setLoading(bool loading) {
    if (loading == loading_)
        return;
    loading_ = loading;
    emit loadingChanged();
}

int HTMLViewer::contentHeight() const {
    const double ratio = std::max(1.0, devicePixelRatioF());
    int cap = static_cast<int>(std::floor(maximumDevicePixels / ratio));
    if (largeDocument_ && largeDocumentHeight_ > 0)
        cap = std::min(cap, std::max(minimumContentHeight, largeDocumentHeight_));
    return std::min(measuredHeight_, cap);
}

void HTMLViewer::setLargeDocumentHeight(int height) {
    changeContentHeight([&] { largeDocumentHeight_ = height; });
}

bool HTMLViewer::decideNavigation(const QUrl& url, int type, bool isMainFrame) {
    const NavigationDecision decision = PreviewNavigationPolicy::navigation(
        url, static_cast<QWebEnginePage::NavigationType>(type), isMainFrame, currentURL_, behavior_);
    handOut(url, decision);
    // Never true for a URL that goes out: accepting an external scheme hands it to the desktop.
    return decision.accept;
}

void HTMLViewer::handOut(const QUrl& url, NavigationDecision decision) {
    if (decision.destination == NavigationDecision::Destination::none)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, url, destination = decision.destination] {
            if (linkHandler_)
                linkHandler_(url, destination);
        },
        Qt::QueuedConnection);
}

void HTMLViewer::measure() {
    if (!loadFinished_)
        return;
    if (!isVisible() || width() <= 0) {
        measurePending_ = true;
        return;
    }
    measurePending_ = false;
    measuring_ = true;
    layoutsAtScript_ = layouts_;
    const std::uint64_t serial = loadSerial_;
    QPointer<HTMLViewer> self(this);
    page_->runJavaScript(contentHeightScript(), QWebEngineScript::ApplicationWorld,
                         [self, serial](const QVariant& result) {
                             if (self && serial == self->loadSerial_)
                                 self->applyMeasurement(result, 0);
                         });
}

void HTMLViewer::applyMeasurement(const QVariant& result, int attempt) {
    const QVariantList values = result.toList();
    bool ok = false;
    const double measured = values.size() == 4 ? values[0].toDouble(&ok) : 0;
    if (!ok || !std::isfinite(measured)) {
        measuring_ = false;
        return; // not a number: the height stays
    }
    const QSize seen(values[1].toInt(), values[2].toInt());
    const bool fitsView = values[3].toInt() == 1;
    const bool stale = seen != size();
    if (stale && attempt < measureRetries) {
        // The renderer has not laid out at the view's last size yet; its figure would be stale.
        const std::uint64_t serial = loadSerial_;
        QTimer::singleShot(measureRetryMilliseconds, this, [this, serial, attempt] {
            if (serial != loadSerial_ || !isVisible()) {
                measuring_ = false;
                return;
            }
            layoutsAtScript_ = layouts_;
            page_->runJavaScript(contentHeightScript(), QWebEngineScript::ApplicationWorld,
                                 [self = QPointer<HTMLViewer>(this), serial, attempt](const QVariant& again) {
                                     if (self && serial == self->loadSerial_)
                                         self->applyMeasurement(again, attempt + 1);
                                 });
        });
        return;
    }
    const int height = std::max(minimumContentHeight, static_cast<int>(std::min(measured, 1e9)));
    const bool shrinks = height < measuredHeight_;
    if (stale) {
        // The best figure there is for now, neither a verification nor a reason for one: the
        // measurement at the view's own size follows the renderer's layout (at once when that
        // came while the script ran).
        if (layouts_ != layoutsAtScript_)
            widthSettled_.start();
        else
            remeasureOnLayout_ = true;
    } else if (verifying_) {
        verifying_ = false;
        if (shrinks) {
            measuring_ = false;
            emit heightMeasured();
            return;
        }
    } else if (fitsView && shrinks) {
        // Measured from the body's box, which can miss overflow: check once at the smaller size.
        verifying_ = true;
        widthSettled_.start();
    }
    QMetaObject::invokeMethod(
        this,
        [this, height] {
            measuring_ = false;
            setMeasuredHeight(height);
            emit heightMeasured();
        },
        Qt::QueuedConnection);
}

void HTMLViewer::setMeasuredHeight(int height) {
    changeContentHeight([&] { measuredHeight_ = height; });
}

void HTMLViewer::postHoveredLink(const QString& url) {
    QMetaObject::invokeMethod(
        this, [this, url] { emit hoveredLinkChanged(url); }, Qt::QueuedConnection);
}

bool HTMLViewer::event(QEvent* event) {
    // The engine puts a new input widget in when it renders anew; the wheel must be caught there.
    if (event->type() == QEvent::ChildAdded && inputWatch_)
        inputWatch_->schedule();
    return QWebEngineView::event(event);
}

void HTMLViewer::watchInput() {
    QWidget* input = focusProxy();
    if (!input || input == watchedInput_)
        return;
    input->installEventFilter(this);
    watchedInput_ = input;
}

bool HTMLViewer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && watched == watchedInput_) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (pageScrolls(*wheel))
            return false;
        forwardWheel(wheel);
        return true;
    }
    return QWebEngineView::eventFilter(watched, event);
}

bool HTMLViewer::pageScrolls(const QWheelEvent& wheel) const {
    if (!isCapped())
        return false;
    const int delta = wheel.angleDelta().y();
    if (delta == 0)
        return false;
    const qreal top = page_->scrollPosition().y();
    if (delta > 0)
        return top > 0.5;
    return top + height() < page_->contentsSize().height() - 0.5;
}

void HTMLViewer::forwardWheel(QWheelEvent* wheel) {
    const bool horizontal = std::abs(wheel->angleDelta().x()) > std::abs(wheel->angleDelta().y());
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (!area)
            continue;
        const QScrollBar* bar = horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
        if (bar->maximum() > bar->minimum()) {
            QCoreApplication::sendEvent(area->viewport(), wheel);
            return;
        }
    }
}

void HTMLViewer::resizeEvent(QResizeEvent* event) {
    QWebEngineView::resizeEvent(event);
    if (width() != lastWidth_) {
        lastWidth_ = width();
        if (loadFinished_)
            widthSettled_.start();
    }
    if (measurePending_ && width() > 0)
        widthSettled_.start();
}

void HTMLViewer::keepWindowActiveOnFirstShow() {
    static bool shownBefore = false;
    if (std::exchange(shownBefore, true))
        return;
    QWidget* top = window();
    if (!top->isActiveWindow())
        return;
    // The loss arrives from the window system a moment later: watched for briefly, then given back.
    auto* watch = new QTimer(top);
    watch->setInterval(20);
    auto checks = std::make_shared<int>(0);
    connect(watch, &QTimer::timeout, top,
            [watch, checks, top, focus = QPointer<QWidget>(QApplication::focusWidget())] {
                if (!top->isActiveWindow() && !QApplication::activeWindow()) {
                    top->activateWindow();
                    if (focus)
                        focus->setFocus(Qt::ActiveWindowFocusReason);
                    watch->deleteLater();
                    return;
                }
                if (++*checks >= 100)
                    watch->deleteLater();
            });
    watch->start();
}

void HTMLViewer::showEvent(QShowEvent* event) {
    keepWindowActiveOnFirstShow();
    QWebEngineView::showEvent(event);
    if (measurePending_)
        widthSettled_.start();
}

void HTMLViewer::contextMenuEvent(QContextMenuEvent* event) {
    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    QMenu menu(this);
    DarkWindowAppearance::propagateTo(&menu);
    QAction* copy = menu.addAction(tr("Copy"));
    copy->setEnabled(request && !request->selectedText().isEmpty());
    connect(copy, &QAction::triggered, this, [this] { page_->triggerAction(QWebEnginePage::Copy); });
    QAction* copyLink = menu.addAction(tr("Copy Link Address"));
    copyLink->setEnabled(request && request->linkUrl().isValid());
    connect(copyLink, &QAction::triggered, this,
            [this] { page_->triggerAction(QWebEnginePage::CopyLinkToClipboard); });
    menu.exec(event->globalPos());
}

} // namespace postlark
