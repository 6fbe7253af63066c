// HTMLViewer.hpp - the sealed web view that shows one message's HTML in the preview.
#pragma once

#include "inbox/LinkOpenBehavior.hpp"
#include "model/EmailMessage.hpp"
#include "viewer/html/NavigationDecision.hpp"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWebChannel;
class QWebEngineProfile;

namespace postlark {

class LinkHoverBridge;
class MessageReader;
class PreviewSchemeHandler;
class RebuildScheduler;

/// A passive, self-sizing document view for one message. It loads the themed document from its
/// own "postlark-message" scheme on its own off-the-record profile (nothing on disk), with the
/// mail's JavaScript, plugins, windows, file access and error pages off; remote images load. Only
/// the main-frame load of its own document is allowed; links the user follows are handed to the
/// link handler (`PreviewNavigationPolicy`). Two scripts run in the application's isolated world,
/// which works with the page's JavaScript off: the hover script, whose "linkHover" messages arrive
/// through a web channel, and the height measurement after each load and after a width change.
/// The view never scrolls by itself: wheel events go to the enclosing scroll areas, except when the
/// document is taller than the engine can draw (`maximumDevicePixels`), or is a large document
/// (over `themeOnPoolSize` bytes) taller than `setLargeDocumentHeight` allows, where the view stops
/// growing and scrolls inside until an end: every pixel of the view's height is drawn on the
/// window's thread at each frame and resize, which for a page of thousands of lines takes seconds.
///
/// A document larger than `themeOnPoolSize` is themed and copied for the engine on the shared task
/// pool, so tens of megabytes never hold the window up; a newer `display` meanwhile wins. The view
/// counts as loading (`isLoading`) from `display` until the engine has finished (or failed) the load;
/// a load the engine ends without reporting it (one started while another ran) is made once more.
///
/// The first web view the process shows takes the window system's input focus from its window (the
/// engine sets up its drawing then): the window is given it back at once, with the keyboard focus
/// where it was, so keys typed meanwhile are not lost.
///
/// Threading: main thread. Ownership: a QObject child of its parent; owns its page, profile,
/// scheme handler and channel (the page is deleted before the profile). Errors: a failed load
/// keeps the last height; a crashed renderer leaves an empty card and reloads on the next change.
class HTMLViewer final : public QWebEngineView {
    Q_OBJECT

public:
    static constexpr int minimumContentHeight = 120;
    /// Taller views render black with software rendering.
    static constexpr int maximumDevicePixels = 16384;
    static constexpr std::size_t themeOnPoolSize = 256 * 1024;

    /// One document to show: the message with its bodies, its HTML (prepared or as stored) and the
    /// token that HTML's inline references name. A new token reloads.
    struct Document {
        MessagePtr message;
        std::shared_ptr<const std::string> html;
        QString token;
        /// Reads the inline parts; none: they are not served.
        std::shared_ptr<const MessageReader> reader;
    };
    using LinkHandler = std::function<void(const QUrl&, NavigationDecision::Destination)>;

    explicit HTMLViewer(QWidget* parent = nullptr);
    ~HTMLViewer() override;

    /// Shows `document`, dark or light, laid out at `layoutWidth` (0: the full width). Loads only
    /// when the token, the dark flag or the width differs from the last load; another message
    /// starts again from the minimum height.
    void display(const Document& document, bool dark, int layoutWidth);
    void setLinkOpenBehavior(LinkOpenBehavior behavior) { behavior_ = behavior; }
    /// The most a large document's view may take (the owner's visible height); 0: no limit of its own.
    void setLargeDocumentHeight(int height);
    /// Called (queued) with each URL the policy hands out.
    void setLinkHandler(LinkHandler handler) { linkHandler_ = std::move(handler); }

    /// The height the view asks for: the measured document, at least 120, at most what the engine
    /// can draw.
    int contentHeight() const;
    /// Whether the document is taller than the view may be.
    bool isCapped() const { return measuredHeight_ > contentHeight(); }
    QUrl currentURL() const { return currentURL_; }
    QWebEngineProfile* previewProfile() const { return profile_; }
    /// The number of loads started, for tests.
    std::uint64_t loadCount() const { return loadSerial_; }
    /// From `display` until the engine has finished or failed the load.
    bool isLoading() const { return loading_; }
    /// Whether a measurement of the shown document is running or due: after a width change, while
    /// the renderer has not laid out at the view's size yet, or until it does after a figure taken
    /// at another size had to stand in.
    bool isMeasuring() const { return measuring_ || widthSettled_.isActive() || remeasureOnLayout_; }

    static QString linkHoverScript();
    static QString contentHeightScript();

signals:
    void contentHeightChanged(int height);
    /// The link under the pointer as written in the message; empty when none.
    void hoveredLinkChanged(const QString& url);
    /// A load of the current document finished and was measured.
    void heightMeasured();
    /// `isLoading` changed.
    void loadingChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct LoadKey {
        QString token;
        bool dark = false;
        int width = 0;
        friend bool operator==(const LoadKey&, const LoadKey&) = default;
    };

    QCoro::Task<> themeOnPool(Document document, bool dark, std::uint64_t serial);
    void load(const Document& document, QByteArray themed, bool dark);
    void setLoading(bool loading);
    /// After the end of an older load: loads the current document again if the engine rests without
    /// having reported its load.
    void loadAgainIfUnreported();
    bool decideNavigation(const QUrl& url, int type, bool isMainFrame);
    void handOut(const QUrl& url, NavigationDecision decision);
    void measure();
    void applyMeasurement(const QVariant& result, int attempt);
    void setMeasuredHeight(int height);
    /// Runs `change` (to what `contentHeight` depends on) and emits `contentHeightChanged` if the
    /// height moved.
    template <class Change> void changeContentHeight(Change change);
    void watchInput();
    bool pageScrolls(const QWheelEvent& wheel) const;
    void forwardWheel(QWheelEvent* wheel);
    void postHoveredLink(const QString& url);
    /// Before the process's first web view is shown: gives its window back the activation it loses.
    void keepWindowActiveOnFirstShow();

    QWebEngineProfile* profile_ = nullptr;
    QWebEnginePage* page_ = nullptr;
    PreviewSchemeHandler* handler_ = nullptr;
    QWebChannel* channel_ = nullptr;
    LinkHoverBridge* bridge_ = nullptr;
    QPointer<QWidget> watchedInput_;
    /// The children added in one turn (the engine may add several) are looked at once.
    RebuildScheduler* inputWatch_ = nullptr;
    QTimer widthSettled_;

    LinkOpenBehavior behavior_ = LinkOpenBehavior::defaultBrowser;
    LinkHandler linkHandler_;
    std::optional<LoadKey> loaded_;
    std::optional<UUID> messageID_;
    QUrl currentURL_;
    std::uint64_t loadSerial_ = 0;
    // The display whose document the page loads (behind `loadSerial_` while one is themed).
    std::uint64_t pageLoadSerial_ = 0;
    bool loadFinished_ = false;
    bool loading_ = false;
    bool measurePending_ = false;
    // After a shrink measured from the body's contents, one more measurement may only grow.
    bool verifying_ = false;
    // From a measurement's script until its figure is applied or dropped.
    bool measuring_ = false;
    // The renderer was still at another size when the retries ran out: measure again once it lays out.
    bool remeasureOnLayout_ = false;
    // The renderer's layouts (content size changes) so far, and as the last script was sent.
    std::uint64_t layouts_ = 0;
    std::uint64_t layoutsAtScript_ = 0;
    int measuredHeight_ = minimumContentHeight;
    bool largeDocument_ = false;
    int largeDocumentHeight_ = 0;
    int lastWidth_ = 0;
};

} // namespace postlark
