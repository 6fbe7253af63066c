// InAppBrowser.hpp - the application's one small browser window for links from the preview.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <string_view>

class QLineEdit;
class QProgressBar;
class QTimer;
class QToolButton;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace postlark {

class UserDefaults;
class Workspace;

/// A browser window (Back, Forward, Reload, the address, a busy indicator, the page) in which links
/// of the preview open when the user prefers it. One per process, made on first use; closing only
/// hides it, so history and size stay; its geometry is kept in user defaults under
/// "PostlarkInAppBrowser". Pages run JavaScript on their own off-the-record profile (nothing on
/// disk, nothing shared with the preview). Http, https and about load in every frame; a mailto
/// link the user clicks goes to the desktop; every other scheme is cancelled; a new window opens
/// only when the user asked, in this same view; feature permissions are denied and downloads
/// cancelled (`InAppBrowserNavigationPolicy`).
///
/// Threading: main thread. Ownership: the shared window is deleted when the application is about to
/// quit, page before profile; the defaults and the workspace are borrowed and must outlive it.
/// Errors: a failed load stops the indicator and changes nothing else.
class InAppBrowser final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::string_view geometryDefaultsKey = "PostlarkInAppBrowser";

    /// The window of the process, made with these services on the first call.
    static InAppBrowser& shared(UserDefaults& defaults, Workspace& workspace);
    /// The window when it has been made, else null.
    static InAppBrowser* existing();

    InAppBrowser(UserDefaults& defaults, Workspace& workspace, QWidget* parent = nullptr);
    ~InAppBrowser() override;

    /// Loads `url`, shows the address and brings the window to the front.
    void open(const QUrl& url);

    QWebEngineView* webView() const { return view_; }
    QWebEnginePage* page() const { return page_; }
    QLineEdit* addressField() const { return address_; }
    QToolButton* backButton() const { return back_; }
    QToolButton* forwardButton() const { return forward_; }
    QToolButton* reloadButton() const { return reload_; }
    bool isLoading() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateNavigationButtons();
    void showAddress();
    void updateTitle();
    void showTitle(const QUrl& url, const QString& title);
    /// Shows the address and title of the document the page holds now, as the page reports them.
    void followShownDocument();
    void saveGeometryToDefaults();

    UserDefaults& defaults_;
    Workspace& workspace_;
    QWebEngineProfile* profile_ = nullptr;
    QWebEnginePage* page_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
    QToolButton* reload_ = nullptr;
    QLineEdit* address_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QTimer* documentCheck_ = nullptr;
};

} // namespace postlark
