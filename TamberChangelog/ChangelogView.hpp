// ChangelogView.hpp - the content of the What's New window: loading, the changelog, or a failure.
#pragma once

#include "TamberChangelog/AppearanceCancel.hpp"
#include "TamberChangelog/ChangelogFeed.hpp"
#include "TamberChangelog/FeedFetcher.hpp"
#include "TamberChangelog/PoolRunner.hpp"

#include <QStackedWidget>
#include <QUrl>

class QLabel;
class QPushButton;
class QTextBrowser;

namespace tamber {

/// Shows one changelog document: a spinner while it loads, the versions once decoded, or the
/// failure's sentence with "Try Again". Each time the view comes on screen it loads the document
/// again (the result replaces what is shown without passing through the spinner); leaving the screen
/// cancels that load, which then ends as a failure. Loads are not serialised: the last to finish
/// wins. A long changelog is laid into the document in parts, the first before the first paint and
/// the rest on later turns of the event loop. Links in change texts open only when they are http or https
/// (`LinkGate`).
///
/// Threading: main thread; downloads and decoding run through `runOnPool` and come back queued,
/// dropped if the view is gone. Owns its pages; no errors escape.
class ChangelogView : public QStackedWidget {
    Q_OBJECT

public:
    enum class State { loading, loaded, failed };

    ChangelogView(QUrl feedURL, PoolRunner runOnPool, QWidget* parent = nullptr);
    ~ChangelogView() override;

    State state() const { return state_; }
    const QUrl& feedURL() const { return feedURL_; }
    /// The failure's sentence while `failed`.
    QString failureText() const;
    /// The page that shows the loaded changelog.
    QTextBrowser* browser() const { return browser_; }
    /// The feed shown while `loaded`.
    const ChangelogFeed& feed() const { return feed_; }
    /// Whether the document holds every version of the feed (a long one is added in parts).
    bool isDocumentComplete() const { return builtVersions_ == feed_.versions.size(); }

    /// Shows `feed` (the state `loaded`).
    void showFeed(ChangelogFeed feed);
    /// Shows the failure page with `sentence` (the state `failed`).
    void showFailure(const QString& sentence);

signals:
    /// After every change of state, also from one state to itself with a new payload.
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load(const CancelFlag& cancel);
    void tryAgain();
    void setState(State state);
    void buildDocument();
    void alignVisibleDates();
    void appendNextPart(unsigned generation);

    QUrl feedURL_;
    PoolRunner runOnPool_;
    State state_ = State::loading;
    ChangelogFeed feed_;
    std::size_t builtVersions_ = 0;
    unsigned documentGeneration_ = 0;
    AppearanceCancel appearance_;
    QWidget* loadingPage_;
    QWidget* failedPage_;
    QLabel* failureLabel_;
    QPushButton* tryAgainButton_;
    QTextBrowser* browser_;
};

} // namespace tamber
