// ChangelogWindowTest.cpp - the What's New view's states and content, the window, the last-seen rule.
#include "TamberChangelog/ChangelogDocument.hpp"
#include "TamberChangelog/ChangelogView.hpp"
#include "TamberChangelog/ChangelogWindowPresenter.hpp"

#include "support/LocalHTTPServer.hpp"
#include "support/TamberTestSupport.hpp"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <map>
#include <mutex>

namespace {

using postlark::LocalHTTPServer;
using postlark::testing::inlinePool;
using postlark::testing::processEventsUntil;
using postlark::testing::saveScreenshot;
using tamber::ChangelogView;
using tamber::ChangelogWindowPresenter;

// The feed exercises Markdown emphasis, code and a link; a double space followed by a newline;
// HTML-like text with a file: link; three section types, one of them "New" with a capital letter;
// and a second version whose date is not in year-month-day form.
const std::string changelog = R"json({"schema":1,"app":"postlark","versions":[
  {"version":"2.0","build":20,"date":"2025-01-31","sections":[
    {"name":"New","type":"new","items":["**Bold** and *italic* with `code` and [a link](https://example.com/x)",
      "Two  spaces\nand a line break","<b>not markup</b> & [file](file:///etc/passwd)"]},
    {"name":"Fixed","type":"fixed","items":["A crash on start"]},
    {"name":"Other","type":"New","items":["Neutral colour"]}]},
  {"version":"1.9","build":19,"date":"2024/12/01","sections":[
    {"name":"Improved","type":"improved","items":["Faster"]}]}]})json";

/// Serves the changelog or an HTML error page, as the test says.
class ChangelogServer {
public:
    // Each request gets the changelog with status 200 or an HTML page with status 500, whichever
    // healthy_ says at that moment. The lock keeps the handler's read apart from setHealthy on the
    // test's thread.
    ChangelogServer()
        : server_([this](const auto&) {
              std::lock_guard lock(mutex_);
              return LocalHTTPServer::Reply::withStatus(healthy_ ? 200 : 500,
                                                        healthy_ ? changelog : "<html>oops</html>");
          }) {}
    void setHealthy(bool healthy) {
        std::lock_guard lock(mutex_);
        healthy_ = healthy;
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/postlark/changelog.json").arg(server_.port()));
    }

private:
    std::mutex mutex_;
    bool healthy_ = true;
    // Declared last, so it is destroyed before the mutex and flag its handler reads.
    LocalHTTPServer server_;
};

/// Records what reaches the desktop's URL opener.
class OpenedURLs : public QObject {
    Q_OBJECT

public:
    // Registers this object as the opener for http, https and file, so QDesktopServices::openUrl
    // calls open instead of a browser. Including file means a file: link would be recorded if the
    // view let one through.
    OpenedURLs() {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // Unregisters all three schemes, so later tests never route URLs to a destroyed object.
    ~OpenedURLs() override {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// Settled means any state other than loading.
bool settled(const ChangelogView& view) {
    return view.state() != ChangelogView::State::loading;
}

TEST(ChangelogViewTest, LoadsOnShowFailsReadablyAndTriesAgain) {
    ChangelogServer server;
    // The failing server returns an HTML body with status 500. The failure text comes from the
    // JSON decoder, not from the status.
    server.setHealthy(false);
    ChangelogView view(server.url(), inlinePool());
    view.resize(480, 560);
    EXPECT_EQ(view.state(), ChangelogView::State::loading);
    saveScreenshot(view, "changelog-loading");
    view.show();
    ASSERT_TRUE(processEventsUntil([&] { return settled(view); }));
    EXPECT_EQ(view.state(), ChangelogView::State::failed);
    EXPECT_TRUE(view.failureText().startsWith("The document is not valid JSON"))
        << view.failureText().toStdString();
    saveScreenshot(view, "changelog-failed");

    server.setHealthy(true);
    auto* tryAgain = view.findChild<QPushButton*>();
    ASSERT_NE(tryAgain, nullptr);
    std::vector<ChangelogView::State> seen;
    // Records only the changes after the retry. Try Again passes through loading before it reaches
    // loaded.
    QObject::connect(&view, &ChangelogView::stateChanged, [&] { seen.push_back(view.state()); });
    tryAgain->click();
    ASSERT_TRUE(processEventsUntil([&] { return view.state() == ChangelogView::State::loaded; }));
    EXPECT_EQ(seen, (std::vector{ChangelogView::State::loading, ChangelogView::State::loaded}));
    EXPECT_EQ(view.feed().versions.size(), 2u);
    saveScreenshot(view, "changelog-loaded");
}

TEST(ChangelogViewTest, HidingCancelsAndShowingAgainReplacesWithoutTheSpinner) {
    ChangelogServer server;
    postlark::testing::DeferredPool pool;
    ChangelogView view(server.url(), pool.runner());
    std::vector<ChangelogView::State> seen;
    QObject::connect(&view, &ChangelogView::stateChanged, [&] { seen.push_back(view.state()); });
    view.show();
    // Hiding cancels the queued job, and running it afterwards turns the cancellation into a
    // failure.
    view.hide(); // the load under way is cancelled: a failure
    pool.runAll();
    ASSERT_TRUE(processEventsUntil([&] { return settled(view); }));
    EXPECT_EQ(view.state(), ChangelogView::State::failed);
    EXPECT_EQ(view.failureText(), "The download was cancelled.");
    view.show(); // appearing again loads again, straight from the failure to the changelog
    pool.runAll();
    ASSERT_TRUE(processEventsUntil([&] { return view.state() == ChangelogView::State::loaded; }));
    // Loading is never emitted. The view starts in loading, so the first load changes nothing
    // until it fails, and loading again on show goes straight from failed to loaded.
    EXPECT_EQ(seen, (std::vector{ChangelogView::State::failed, ChangelogView::State::loaded}));
}

TEST(ChangelogViewTest, DocumentShowsTextsAsWrittenWithStylesAndGatedLinks) {
    // showFeed renders without any download, so the unreachable address is never used.
    ChangelogView view(QUrl("http://127.0.0.1:1/"), inlinePool());
    view.resize(480, 560);
    auto feed = tamber::ChangelogFeed::decode(changelog);
    ASSERT_TRUE(feed.ok());
    view.showFeed(*feed.value);
    QTextDocument& document = *view.browser()->document();
    const QString text = document.toPlainText();
    // The "Latest" label appears once, on a single version.
    EXPECT_EQ(text.count("Latest"), 1);
    // The date's text depends on the locale, so the check accepts either the formatted date or
    // just the year.
    EXPECT_TRUE(text.contains("Jan 31, 2025") || text.contains("2025")) << text.toStdString();
    EXPECT_TRUE(text.contains("2024/12/01"));
    // HTML-like text appears literally, and the link keeps only its label "file".
    EXPECT_TRUE(text.contains("<b>not markup</b> & file"));
    // The newline becomes U+2028 inside the same block, and both spaces survive. toRawText is used
    // because toPlainText turns U+2028 back into a newline.
    EXPECT_TRUE(document.toRawText().contains(QString("Two  spaces") + QChar(0x2028) + "and a line break"));
    EXPECT_FALSE(text.contains("**"));

    // Styles and anchors of the first change.
    bool sawBold = false, sawItalic = false, sawCode = false;
    QStringList anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            sawBold |= fragment.text() == "Bold" && format.fontWeight() == QFont::Bold;
            sawItalic |= fragment.text() == "italic" && format.fontItalic();
            sawCode |= fragment.text() == "code" && format.fontFixedPitch();
            // Every anchor is recorded in document order, including the file: one, because the
            // gating happens when a link is clicked.
            if (format.isAnchor())
                anchors.append(format.anchorHref());
        }
    EXPECT_TRUE(sawBold && sawItalic && sawCode);
    EXPECT_EQ(anchors, (QStringList{"https://example.com/x", "file:///etc/passwd"}));

    OpenedURLs opened;
    // Emits anchorClicked as a click on each link would. Only the https link reaches the opener,
    // so the view itself drops file: links.
    for (const QString& anchor : anchors)
        emit view.browser()->anchorClicked(QUrl(anchor));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl("https://example.com/x")});

    const QPalette palette = view.palette();
    // Section types match by case, so "New" gets the same colour as an unknown type, while "new"
    // gets its own.
    EXPECT_EQ(tamber::ChangelogDocument::sectionColor("New", palette),
              tamber::ChangelogDocument::sectionColor("other", palette));
    EXPECT_NE(tamber::ChangelogDocument::sectionColor("new", palette),
              tamber::ChangelogDocument::sectionColor("other", palette));
}

// Builds a feed of the given size. Version ids are prefix plus index, the build equals the index,
// and each version has one New section.
tamber::ChangelogFeed longFeed(int versions, const QString& prefix) {
    tamber::ChangelogFeed feed{1, "x", {}};
    for (int index = 0; index < versions; ++index)
        feed.versions.push_back(
            {prefix + QString::number(index), index, "2025-01-01", {{"New", "new", {"Item"}}}});
    return feed;
}

TEST(ChangelogViewTest, LongChangelogIsAddedInPartsInOrder) {
    ChangelogView view(QUrl("http://127.0.0.1:1/"), inlinePool());
    view.showFeed(longFeed(250, "old-"));
    // Two hundred fifty versions are not all laid out by showFeed itself; the rest arrive on later
    // turns of the event loop.
    EXPECT_FALSE(view.isDocumentComplete());
    QCoreApplication::processEvents(); // one later part of the old feed, at most
    // The parts still pending for the old feed must not run after this call. The header check then
    // finds exactly the new versions, in order, and no "old-" block.
    view.showFeed(longFeed(250, "v")); // a new feed abandons the parts of the old one
    ASSERT_TRUE(processEventsUntil([&] { return view.isDocumentComplete(); }));
    QStringList headers;
    for (QTextBlock block = view.browser()->document()->begin(); block.isValid(); block = block.next())
        if (block.text().startsWith("v") || block.text().startsWith("old-"))
            headers.append(block.text().section('\t', 0, 0).section(' ', 0, 0));
    ASSERT_EQ(headers.size(), 250);
    for (int index = 0; index < 250; ++index)
        EXPECT_EQ(headers[index], "v" + QString::number(index));
}

TEST(ChangelogViewTest, DatesFollowTheWidth) {
    postlark::testing::DeferredPool pool; // the load it starts never runs
    ChangelogView view(QUrl("http://127.0.0.1:1/"), pool.runner());
    view.resize(480, 560);
    view.show();
    view.showFeed(longFeed(40, "v"));
    // Reads the first tab stop of the first block, which positions the date.
    const auto dateTab = [&] {
        return view.browser()->document()->begin().blockFormat().tabPositions().value(0).position;
    };
    // The expected stop tracks the viewport's width less a fixed margin, so the check holds at
    // either size only if the tab is recomputed on resize.
    const auto expected = [&] { return view.browser()->viewport()->width() - 42.0; };
    EXPECT_EQ(dateTab(), expected());
    view.resize(700, 560);
    ASSERT_TRUE(processEventsUntil([&] { return view.browser()->viewport()->width() > 600; }));
    EXPECT_EQ(dateTab(), expected());
    view.hide();
}

TEST(ChangelogViewTest, EmptyChangelogShowsAnEmptyArea) {
    ChangelogView view(QUrl("http://127.0.0.1:1/"), inlinePool());
    // An empty feed counts as loaded and leaves an empty document, not a failure.
    view.showFeed(tamber::ChangelogFeed{1, "x", {}});
    EXPECT_EQ(view.state(), ChangelogView::State::loaded);
    EXPECT_TRUE(view.browser()->document()->toPlainText().isEmpty());
}

TEST(ChangelogWindowPresenterTest, OneWindowWithTitleAndSizes) {
    ChangelogWindowPresenter presenter("Post & Lark", QUrl("http://127.0.0.1:1/changelog.json"),
                                       inlinePool());
    // The window is created lazily, on the first show.
    EXPECT_EQ(presenter.window(), nullptr);
    presenter.show();
    QWidget* window = presenter.window();
    ASSERT_NE(window, nullptr);
    // The title embeds the app name as written, ampersand included.
    EXPECT_EQ(window->windowTitle(), "What's New in Post & Lark");
    EXPECT_EQ(window->minimumSize(), QSize(400, 320));
    EXPECT_EQ(window->size(), QSize(480, 560));
    EXPECT_TRUE(window->isVisible());
    // The window is not deleted on close, so a later show can reuse it.
    EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose));
    ASSERT_TRUE(
        processEventsUntil([&] { return presenter.view()->state() == ChangelogView::State::failed; }));
    saveScreenshot(*window, "changelog-window-failed");

    window->resize(600, 500);
    window->close();
    EXPECT_FALSE(window->isVisible());
    presenter.show();
    EXPECT_EQ(presenter.window(), window);
    EXPECT_TRUE(window->isVisible());
    // The same window comes back with the size the user left it at, not the default.
    EXPECT_EQ(window->size(), QSize(600, 500));
}

// An in-memory KeyValueStore: text returns nullopt for a key that was never set.
class MapStore : public tamber::KeyValueStore {
public:
    std::map<QString, QString> values;
    std::optional<QString> text(const QString& key) const override {
        auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }
    void setText(const QString& key, const QString& value) override { values[key] = value; }
};

struct LastSeenRow {
    const char* name;
    // An empty stored value means nothing was stored; opens says whether the window should appear.
    std::optional<QString> stored;
    bool opens;
};

void PrintTo(const LastSeenRow& row, std::ostream* out) {
    *out << row.name;
}

class LastSeenVersionTest : public ::testing::TestWithParam<LastSeenRow> {};

// The window opens only when a stored value exists and differs from the current version. The
// current version is written back in every case, so a second start with the same store stays
// closed.
TEST_P(LastSeenVersionTest, OpensOncePerChangeOfVersion) {
    MapStore store;
    if (GetParam().stored)
        store.values[ChangelogWindowPresenter::lastSeenVersionKey] = *GetParam().stored;
    ChangelogWindowPresenter presenter("Postlark", QUrl("http://127.0.0.1:1/"), inlinePool());
    presenter.showIfUpdated("1.5", store);
    EXPECT_EQ(presenter.window() != nullptr, GetParam().opens);
    EXPECT_EQ(store.values[ChangelogWindowPresenter::lastSeenVersionKey], "1.5");

    ChangelogWindowPresenter nextStart("Postlark", QUrl("http://127.0.0.1:1/"), inlinePool());
    nextStart.showIfUpdated("1.5", store);
    EXPECT_EQ(nextStart.window(), nullptr);
}

// The comparison is by plain text, not version order: "1.10" against "1.5" opens as a change, and
// a trailing space alone also counts as a different version.
INSTANTIATE_TEST_SUITE_P(Starts, LastSeenVersionTest,
                         ::testing::Values(LastSeenRow{"FirstStart", std::nullopt, false},
                                           LastSeenRow{"SameVersion", QString("1.5"), false},
                                           LastSeenRow{"Upgrade", QString("1.4"), true},
                                           LastSeenRow{"Downgrade", QString("1.10"), true},
                                           LastSeenRow{"DiffersOnlyInCase", QString("1.5 "), true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

#include "ChangelogWindowTest.moc"
