// HTMLPreviewWebTest.cpp - the preview and the in-app browser in a real engine on a real display.
#include "viewer/html/HTMLContentView.hpp"
#include "viewer/html/HTMLViewer.hpp"
#include "viewer/html/InAppBrowser.hpp"
#include "viewer/html/PreviewCard.hpp"
#include "viewer/html/PreviewHTML.hpp"
#include "viewer/html/PreviewSchemeHandler.hpp"

#include "inbox/MessageReader.hpp"
#include "platform/UserDefaults.hpp"
#include "store/EmailStorage.hpp"

#include "support/AccessibleTree.hpp"
#include "support/AttachmentData.hpp"
#include "support/FakeWorkspace.hpp"
#include "support/LocalHTTPServer.hpp"
#include "support/TemporaryDirectory.hpp"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace postlark {
namespace {

using Destination = NavigationDecision::Destination;

// Both a missing DISPLAY variable and an empty one count as no display.
bool hasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

/// Runs the loop until `done` holds or `milliseconds` pass; answers `done()`. Generous: with every
/// core busy the engine can take tens of seconds for a navigation.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 60000) {
    QElapsedTimer timer;
    timer.start();
    // qWait processes events while it waits, so the engine's callbacks and signals can arrive
    // between polls.
    while (!done() && timer.elapsed() < milliseconds)
        QTest::qWait(10);
    // Checks `done` once more, so a condition that became true right at the deadline still counts.
    return done();
}

/// Runs the loop for `milliseconds`, for things that must not happen.
void settle(int milliseconds) {
    QTest::qWait(milliseconds);
}

// runJavaScript answers asynchronously. The callback stores the value and sets `done`, and
// waitUntil turns the loop until then. If no answer arrives within the wait, the result is an
// invalid QVariant.
QVariant evaluate(QWebEnginePage* page, const QString& script) {
    QVariant result;
    bool done = false;
    // ApplicationWorld runs the script apart from the page's own scripts, while sharing the same
    // DOM.
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    waitUntil([&] { return done; });
    return result;
}

// A PNG filled with red. Tests give it distinctive sizes such as 7 by 5, so naturalWidth shows
// whether it loaded.
QByteArray pngOfSize(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each message gets a random id. Attachments and the raw-data path are optional.
MessagePtr messageWith(std::string html, std::vector<EmailAttachment> attachments = {},
                       std::string rawPath = {}) {
    auto message = std::make_shared<EmailMessage>();
    message->id = UUID::random();
    message->htmlBody = std::move(html);
    message->attachments = std::move(attachments);
    message->rawDataRelativePath = std::move(rawPath);
    return message;
}

/// A local server that records request targets and answers a few fixed routes.
struct RecordingServer {
    RecordingServer()
        : server([this](const LocalHTTPServer::Request& request) {
              {
                  // The mutex guards `targets`, because saw reads it from the test thread while
                  // this handler adds to it.
                  std::lock_guard lock(mutex);
                  targets.push_back(request.target);
              }
              // /image.png answers a 7 by 5 PNG, so a remote image that loads reports a
              // naturalWidth of 7.
              if (request.target == "/image.png")
                  return LocalHTTPServer::Reply{LocalHTTPServer::Reply::Kind::answer,
                                                200,
                                                {{"Content-Type", "image/png"}},
                                                pngOfSize(7, 5).toStdString()};
              // A page with one clickable mailto link, to cy. Its script also tries to go to two
              // other mailto addresses, ann and bob, on its own.
              if (request.target == "/scripted-mailto")
                  return LocalHTTPServer::Reply{
                      LocalHTTPServer::Reply::Kind::answer,
                      200,
                      {{"Content-Type", "text/html"}},
                      "<html><body><a id=m href='mailto:cy@example.com' "
                      "style='display:block;height:80px'>mail</a>"
                      "<script>location.href='mailto:ann@example.com';"
                      "window.open('mailto:bob@example.com');</script></body></html>"};
              // Every other target gets a short page with status 200.
              return LocalHTTPServer::Reply::withStatus(200, "<html><body>page</body></html>");
          }) {}

    bool saw(const std::string& target) {
        std::lock_guard lock(mutex);
        return std::find(targets.begin(), targets.end(), target) != targets.end();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }

    std::mutex mutex;
    std::vector<std::string> targets;
    // Declared last, so it is built after the mutex and list its handler uses, and destroyed
    // before them.
    LocalHTTPServer server;
};

class HTMLPreviewWeb : public ::testing::Test {
protected:
    // The window stacks a scroll area, which stands for the column, around a page with side and
    // bottom margins of 24. The content view sits in that page with a stretch below it, so the
    // content keeps its own height.
    void SetUp() override {
        if (!hasDisplay())
            GTEST_SKIP() << "the web engine needs a display";
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        column = new QScrollArea(window.get());
        column->setWidgetResizable(true);
        column->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A bar that comes and goes would change the width under the measurements.
        column->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto* page = new QWidget;
        auto* stack = new QVBoxLayout(page);
        stack->setContentsMargins(24, 0, 24, 24);
        content = new HTMLContentView(page);
        stack->addWidget(content);
        stack->addStretch(1);
        column->setWidget(page);
        layout->addWidget(column);
        // Collects every link the view hands out, with its destination, in order.
        content->setLinkHandler([this](const QUrl& url, Destination destination) {
            handedOut.emplace_back(url.toString(), destination);
        });
        window->show();
        // Tests measure rendered layout, so they wait until the window is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    HTMLViewer* viewer() const { return content->viewer(); }

    /// Shows `message` and waits for its measurement.
    bool show(const MessagePtr& message, std::shared_ptr<const MessageReader> reader = nullptr) {
        // A fresh token for each show means each document's rewritten cid addresses are its own.
        // The reader, when given, lets the scheme handler serve attachments from the store.
        HTMLViewer::Document document;
        document.message = message;
        document.token = PreviewSchemeHandler::newToken();
        document.html = std::make_shared<const std::string>(
            PreviewHTML::prepare(message->htmlBody, message->attachments, document.token.toStdString()));
        document.reader = std::move(reader);
        // The spy made next still catches the measurement, because it only arrives through the
        // event loop. The wait fails after 60 s.
        content->setDocument(document);
        // Measurements arrive from the loop, so the spy is in time.
        QSignalSpy measured(viewer(), &HTMLViewer::heightMeasured);
        // A sanitizer build on a busy machine takes well over 20 s for the 3 MB document.
        return measured.wait(60000);
    }
    /// Shows `html`, which must hold one of the markers that keep a body from being taken as plain
    /// text (an empty "<div></div>" does without adding height).
    bool showHTML(std::string html) { return show(messageWith(std::move(html))); }

    /// The centre of the element with `id`, in the web view's input widget.
    QPoint centreOf(const QString& id) {
        // Asks the page for the element's bounding box and returns its centre as [x, y].
        const QVariantList box =
            evaluate(viewer()->page(), QStringLiteral("(function(){var r=document.getElementById('%1')"
                                                      ".getBoundingClientRect();return [r.left+r.width/2,"
                                                      "r.top+r.height/2];})()")
                                           .arg(id))
                .toList();
        // A missing element gives no two-number list, and then QPoint(), the point (0, 0).
        return box.size() == 2 ? QPoint(box[0].toInt(), box[1].toInt()) : QPoint();
    }

    void click(const QString& id) {
        // Input goes to the view's focus proxy, the widget that takes mouse and wheel events for
        // the engine.
        QWidget* input = viewer()->focusProxy();
        const QPoint at = centreOf(id);
        // Moves before clicking, so the page sees the pointer arrive first, as with a real mouse.
        QTest::mouseMove(input, at);
        QTest::mouseClick(input, Qt::LeftButton, {}, at);
    }

    std::unique_ptr<QWidget> window;
    QScrollArea* column = nullptr;
    HTMLContentView* content = nullptr;
    std::vector<std::pair<QString, Destination>> handedOut;
};

TEST_F(HTMLPreviewWeb, HeightFollowsTheDocumentWithAMinimumOf120) {
    // A 40-pixel body measures the minimum of 120.
    ASSERT_TRUE(showHTML("<div></div><div style=\"height:40px\">short</div>"));
    EXPECT_EQ(viewer()->contentHeight(), 120);
    ASSERT_TRUE(showHTML("<!DOCTYPE html><div></div><div style=\"height:2000px\">tall</div>"));
    EXPECT_EQ(viewer()->contentHeight(), 2000);
    EXPECT_TRUE(waitUntil([&] { return viewer()->height() == 2000; }));
    // The card adds PreviewCard::inset above and below the viewer.
    EXPECT_EQ(content->height(), 2000 + 2 * PreviewCard::inset);
    // A short message after a long one, in quirks and in standards mode: the view's old height
    // must not leak into the measurement.
    ASSERT_TRUE(showHTML("<div></div><div style=\"height:3000px\">long</div>"));
    ASSERT_TRUE(showHTML("<div></div><div style=\"height:40px\">short</div>"));
    EXPECT_EQ(viewer()->contentHeight(), 120);
    ASSERT_TRUE(showHTML("<!DOCTYPE html><div></div><div style=\"height:3000px\">long</div>"));
    ASSERT_TRUE(showHTML("<!DOCTYPE html><div></div><div style=\"height:300px\">short</div>"));
    EXPECT_EQ(viewer()->contentHeight(), 300);
}

TEST_F(HTMLPreviewWeb, WidthChangesRemeasureBothWays) {
    // 600 words in one paragraph, so the height depends on how many lines the width allows.
    std::string words = "<p>";
    for (int i = 0; i < 600; ++i)
        words += "word ";
    words += "</p>";
    // The height once no measurement runs or is due any more (a shrink is checked once more at the
    // smaller size); a loaded machine's renderer may take seconds to lay out at a new size.
    const auto atRest = [&] {
        EXPECT_TRUE(waitUntil([&] { return !viewer()->isLoading() && !viewer()->isMeasuring(); }, 60'000));
        return viewer()->contentHeight();
    };
    // What a fresh load of the same text measures at the current width.
    const auto freshHeight = [&] {
        EXPECT_TRUE(showHTML(words));
        return atRest();
    };
    // The height once it has left `before` and come to rest.
    const auto settled = [&](int before) {
        // The result of qWaitFor is discarded, because atRest does its own waiting and checks
        // afterwards.
        static_cast<void>(QTest::qWaitFor([&] { return viewer()->contentHeight() != before; }, 20'000));
        return atRest();
    };
    window->resize(500, 700);
    // A fresh load at 500 pixels wide, the reference for a narrow width.
    const int narrow = freshHeight();
    window->resize(1000, 700);
    const int wide = settled(narrow);
    // A wider window fits more words per line, so the height must drop.
    EXPECT_LT(wide, narrow);
    // A remeasure after a resize must match a fresh load at the same width.
    EXPECT_EQ(freshHeight(), wide);
    window->resize(500, 700);
    const int narrowAgain = settled(wide);
    // Narrowing again must grow the height back.
    EXPECT_GT(narrowAgain, wide);
    EXPECT_EQ(freshHeight(), narrowAgain);
}

TEST_F(HTMLPreviewWeb, ThemeAndWidthReloadTheSameMessageOnly) {
    const MessagePtr message = messageWith("<!DOCTYPE html><div></div><div style=\"height:900px\">x</div>");
    ASSERT_TRUE(show(message));
    // loadCount counts page loads, so each setting change can be checked for exactly one reload,
    // or none.
    const auto loads = viewer()->loadCount();
    content->setTheme(EmailContentTheme::light); // automatic on a light desktop: no change
    EXPECT_EQ(viewer()->loadCount(), loads);
    QSignalSpy measured(viewer(), &HTMLViewer::heightMeasured);
    content->setTheme(EmailContentTheme::dark);
    EXPECT_EQ(viewer()->loadCount(), loads + 1);
    ASSERT_TRUE(measured.wait(20000));
    // The height measured before the reload is kept while the page reloads.
    EXPECT_EQ(viewer()->contentHeight(), 900); // kept, never back to 120
    // The dark theme gives the body the background rgb(30, 30, 30).
    EXPECT_EQ(evaluate(viewer()->page(), "getComputedStyle(document.body).backgroundColor").toString(),
              "rgb(30, 30, 30)");
    // The doctype keeps the reloaded page in standards mode.
    EXPECT_EQ(evaluate(viewer()->page(), "document.compatMode").toString(), "CSS1Compat");
    content->setViewport(HTMLViewportMode::mobile);
    EXPECT_EQ(viewer()->loadCount(), loads + 2);
    // The mobile viewport makes the viewer 375 pixels wide.
    EXPECT_TRUE(waitUntil([&] { return viewer()->width() == 375; }));
    EXPECT_FALSE(content->scrollsSideways());
    // 380 less the 24-pixel margins on both sides leaves 332, narrower than 375, so the content
    // has to scroll sideways.
    window->resize(380, 700);
    EXPECT_TRUE(waitUntil([&] { return content->scrollsSideways(); }));
}

TEST_F(HTMLPreviewWeb, LargeMailRendersAndKeepsItsCharset) {
    // The body's bytes are UTF-8 even though its meta tag names windows-1252.
    std::string html = "<html><head><meta charset=\"windows-1252\"></head><body>";
    // Adds lines until the document is about 3 MB.
    while (html.size() < 3'000'000)
        html += "<p>Gr\xC3\xBC\xC3\x9F"
                "e aus K\xC3\xB6ln, line after line of a large message.</p>\n";
    html += "<div id=\"end\">end</div></body></html>";
    ASSERT_TRUE(showHTML(html));
    // Well over 8,000 pixels tall, so the whole document was laid out.
    EXPECT_GT(viewer()->contentHeight(), 16000 / 2);
    EXPECT_EQ(evaluate(viewer()->page(), "document.getElementById('end').textContent").toString(), "end");
    // The first paragraph must read "Grüße" decoded as UTF-8, whatever its meta tag names.
    EXPECT_EQ(
        evaluate(viewer()->page(), "document.querySelector('p').textContent.substring(0, 5)").toString(),
        QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                          "e"));
}

TEST_F(HTMLPreviewWeb, InlineImageIsServedFromTheStore) {
    testing::TemporaryDirectory store;
    const UUID id = UUID::random();
    // The store keeps each message under Inbox/<id>, with its raw data and attachment files.
    const std::string folder = "Inbox/" + id.string();
    std::filesystem::create_directories(store.path() / folder);
    std::ofstream(store.path() / folder / "raw.eml") << "Subject: x\r\n\r\nx";
    const QByteArray png = pngOfSize(7, 5);
    std::ofstream(store.path() / folder / "logo.png", std::ios::binary) << png.toStdString();
    // The first attachment has no content ID. The logo is attachment 1, and the one whose path
    // climbs out of the message's folder is attachment 2.
    std::vector<EmailAttachment> attachments = {
        testing::AttachmentData().named("other.bin").record,
        testing::AttachmentData().named("logo.png").type("image/png").contentID("logo@x").record,
        testing::AttachmentData().named("escape.png").type("image/png").contentID("escape@x").record};
    attachments[1].storage.relativePath = folder + "/logo.png";
    attachments[2].storage.relativePath = folder + "/../../outside.png";
    // A file does exist where the climbing path points, so an image of width 0 shows that it was
    // not served.
    std::ofstream(store.path() / "outside.png", std::ios::binary) << png.toStdString();
    // The pointer from messageWith is cast to a mutable EmailMessage, so the id can be set to
    // match the folder on disk.
    auto message = std::const_pointer_cast<EmailMessage>(
        messageWith("<p><img id=a src=\"cid:logo@x\"><img id=b src=\"cid:escape@x\"></p>", attachments,
                    folder + "/raw.eml"));
    message->id = id;
    ASSERT_TRUE(show(message, MessageReader::over(std::make_shared<EmailStorage>(store.path()))));
    EXPECT_EQ(evaluate(viewer()->page(), "document.getElementById('a').naturalWidth").toInt(), 7);
    EXPECT_EQ(evaluate(viewer()->page(), "document.getElementById('b').naturalWidth").toInt(), 0);
}

TEST_F(HTMLPreviewWeb, FramesRefreshesAndScriptsOpenNothingButRemoteImagesLoad) {
    RecordingServer server;
    // A meta refresh, an iframe, window.open and an assignment to location.href each aim at their
    // own path, so the server log shows which of them were followed.
    ASSERT_TRUE(showHTML("<html><head><meta http-equiv=\"refresh\" content=\"0;url=" +
                         server.url("/refresh") + "\"></head><body><iframe src=\"" + server.url("/frame") +
                         "\"></iframe>"
                         "<img id=i src=\"" +
                         server.url("/image.png") +
                         "\">"
                         "<script>window.open('" +
                         server.url("/script") + "');location.href='" + server.url("/location") +
                         "';</script></body></html>"));
    // A fixed wait, because what is checked is that nothing happens.
    settle(1500);
    EXPECT_TRUE(handedOut.empty());
    // The page is still at the viewer's own address.
    EXPECT_EQ(viewer()->page()->url(), viewer()->currentURL());
    for (const char* path : {"/refresh", "/frame", "/script", "/location"})
        EXPECT_FALSE(server.saw(path)) << path;
    // A remote image is still fetched and loads, with a width of 7.
    EXPECT_TRUE(server.saw("/image.png"));
    EXPECT_EQ(evaluate(viewer()->page(), "document.getElementById('i').naturalWidth").toInt(), 7);
}

TEST_F(HTMLPreviewWeb, ClickedLinksAreHandedOutOnce) {
    const std::string style = " style=\"display:block;height:60px\"";
    // Four 60-pixel links, so each has a clear centre to click: an https link, an https link with
    // target _blank, a mailto link and a file link.
    ASSERT_TRUE(showHTML("<div></div><a id=l href=\"https://example.com/x\"" + style + ">link</a>" +
                         "<a id=b target=\"_blank\" href=\"https://example.com/blank\"" + style +
                         ">blank</a>" + "<a id=m href=\"mailto:ann@example.com\"" + style + ">mail</a>" +
                         "<a id=f href=\"file:///etc/passwd\"" + style + ">file</a>"));
    const QUrl own = viewer()->currentURL();
    click("l");
    ASSERT_TRUE(waitUntil([&] { return handedOut.size() == 1; }));
    click("b");
    ASSERT_TRUE(waitUntil([&] { return handedOut.size() == 2; }));
    // After this switch, web links go to the in-app browser, but mailto still goes to the desktop.
    content->setLinkOpenBehavior(LinkOpenBehavior::inAppBrowser);
    click("l");
    ASSERT_TRUE(waitUntil([&] { return handedOut.size() == 3; }));
    click("m");
    ASSERT_TRUE(waitUntil([&] { return handedOut.size() == 4; }));
    click("f");
    // The file link must hand out nothing, so the test just waits.
    settle(500);
    const std::vector<std::pair<QString, Destination>> expected = {
        {"https://example.com/x", Destination::desktop},
        {"https://example.com/blank", Destination::desktop},
        {"https://example.com/x", Destination::inAppBrowser},
        {"mailto:ann@example.com", Destination::desktop}};
    // Each click was handed out exactly once, in order, with its destination.
    EXPECT_EQ(handedOut, expected);
    // The preview page itself never navigated away.
    EXPECT_EQ(viewer()->page()->url(), own);
}

TEST_F(HTMLPreviewWeb, HoverReportsTheHrefAsWritten) {
    // A relative href with the entity &amp;, below an empty div and above a 300-pixel filler.
    ASSERT_TRUE(showHTML(
        "<div></div><a id=h href=\"rel/page.html?a=1&amp;b\" style=\"display:block;height:60px\">rel</a>"
        "<div></div><div style=\"height:300px\"></div>"));
    QSignalSpy hovered(viewer(), &HTMLViewer::hoveredLinkChanged);
    QWidget* input = viewer()->focusProxy();
    // Starts at a point outside the link, so moving onto it is a change.
    QTest::mouseMove(input, QPoint(5, 200));
    QTest::mouseMove(input, centreOf("h"));
    ASSERT_TRUE(waitUntil(
        [&] { return !hovered.isEmpty() && hovered.last().at(0).toString() == "rel/page.html?a=1&b"; }));
    // Leaving the link reports an empty string.
    QTest::mouseMove(input, QPoint(5, 250));
    EXPECT_TRUE(waitUntil([&] { return hovered.last().at(0).toString().isEmpty(); }));
}

TEST_F(HTMLPreviewWeb, WheelScrollsTheColumn) {
    ASSERT_TRUE(showHTML("<!DOCTYPE html><div></div><div style=\"height:2000px\">tall</div>"));
    // The column must be able to scroll before the wheel event means anything.
    ASSERT_TRUE(waitUntil([&] { return column->verticalScrollBar()->maximum() > 0; }));
    QWidget* input = viewer()->focusProxy();
    ASSERT_NE(input, nullptr);
    const QPoint at(50, 50);
    // An angle delta of -240 is two standard wheel notches of 120, downward.
    QWheelEvent wheel(at, input->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(input, &wheel);
    // The event goes to the engine's input widget, yet the outer column scrolls.
    EXPECT_GT(column->verticalScrollBar()->value(), 0);
}

TEST_F(HTMLPreviewWeb, TallDocumentsStopAtTheDrawableHeight) {
    // 30,000 pixels is more than the viewer draws, so the height is capped.
    ASSERT_TRUE(showHTML("<!DOCTYPE html><div></div><div style=\"height:30000px\">very tall</div>"));
    EXPECT_TRUE(viewer()->isCapped());
    // The cap is maximumDevicePixels in device pixels, converted to logical pixels by the screen's
    // ratio.
    EXPECT_EQ(viewer()->contentHeight(),
              static_cast<int>(HTMLViewer::maximumDevicePixels / viewer()->devicePixelRatioF()));
}

TEST_F(HTMLPreviewWeb, TheNewestOfQuicklyFollowingDocumentsEndsTheWaitAndIsShown) {
    // Tiny documents handed over in quick succession, as moving through a list gives them: the
    // engine reports the page's address a turn after the load may already have finished.
    ASSERT_TRUE(showHTML("<div></div><p>start</p>"));
    // For each gap, six rounds of four documents. The wait between documents is skipped after the
    // last one.
    for (const int gap : {0, 10, 30, 50, 80}) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(::testing::Message() << "gap " << gap << " ms, round " << round);
            QString last;
            for (int step = 0; step < 4; ++step) {
                last = QStringLiteral("doc-%1-%2-%3").arg(gap).arg(round).arg(step);
                HTMLViewer::Document document;
                document.message = messageWith("<div></div><p id=\"marker\">" + last.toStdString() + "</p>");
                document.token = PreviewSchemeHandler::newToken();
                // The body is used as given, without prepare, because these documents hold no cid
                // references.
                document.html = std::make_shared<const std::string>(*document.message->htmlBody);
                content->setDocument(document);
                if (gap > 0 && step < 3)
                    QTest::qWait(gap);
            }
            // Loading must end on its own, with no document left waiting for a load.
            ASSERT_TRUE(waitUntil([&] { return !viewer()->isLoading(); })) << "still waiting";
            // The page shown carries the marker of the last document given.
            EXPECT_TRUE(waitUntil([&] {
                return evaluate(viewer()->page(), "document.getElementById('marker') ? "
                                                  "document.getElementById('marker').textContent : ''")
                           .toString() == last;
            })) << "the newest document is the one shown";
        }
    }
}

class InAppBrowserWeb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasDisplay())
            GTEST_SKIP() << "the web engine needs a display";
    }

    /// Clicks the centre of the page's element `id`, as a person would; false when there is none.
    static bool click(InAppBrowser& browser, const char* id) {
        // Asks the browser's page for the element's centre, the same way centreOf does for the
        // preview.
        const QVariantList box =
            evaluate(browser.page(), QStringLiteral("(function(){var r=document.getElementById('%1')"
                                                    ".getBoundingClientRect();return [r.left+r.width/2,"
                                                    "r.top+r.height/2];})()")
                                         .arg(QLatin1String(id)))
                .toList();
        // Anything other than two numbers means the element was not found.
        if (box.size() != 2)
            return false;
        const QPoint at(box[0].toInt(), box[1].toInt());
        // Move and click go to the web view's focus proxy, which takes its mouse input.
        QTest::mouseMove(browser.webView()->focusProxy(), at);
        QTest::mouseClick(browser.webView()->focusProxy(), Qt::LeftButton, {}, at);
        return true;
    }
};

TEST_F(InAppBrowserWeb, ScriptedMailtoOpensNothingAndAClickedOneGoesOutOnce) {
    RecordingServer server;
    testing::TemporaryDirectory folder;
    UserDefaults defaults(folder.path() / "defaults.json");
    testing::FakeWorkspace workspace;
    // The FakeWorkspace records the addresses the browser hands to the desktop in openedURLs, so
    // nothing real is opened.
    InAppBrowser browser(defaults, workspace);
    QSignalSpy loaded(browser.page(), &QWebEnginePage::loadFinished);
    browser.open(QUrl(QString::fromStdString(server.url("/scripted-mailto"))));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    ASSERT_TRUE(loaded.wait(20000));
    // Gives the page's scripts time to try their mailto navigations.
    settle(1000);
    EXPECT_TRUE(workspace.openedURLs.empty());
    // The scripted navigations left the address field on the page.
    EXPECT_EQ(browser.addressField()->text(), QString::fromStdString(server.url("/scripted-mailto")));
    ASSERT_TRUE(click(browser, "m"));
    ASSERT_TRUE(waitUntil([&] { return !workspace.openedURLs.empty(); }));
    // A short wait so a second hand-out would show up before the check.
    settle(300);
    // Only the clicked address, cy, went out, and only once.
    EXPECT_EQ(workspace.openedURLs, std::vector<std::string>{"mailto:cy@example.com"});
    // A page without a title names the window after its host.
    browser.open(QUrl(QString::fromStdString(server.url("/plain"))));
    EXPECT_TRUE(waitUntil([&] { return browser.windowTitle() == "127.0.0.1"; }));
    EXPECT_TRUE(waitUntil([&] { return browser.backButton()->isEnabled(); }));
    // Closing hides; the geometry is kept.
    browser.close();
    EXPECT_TRUE(browser.isHidden());
    // Closing stored the window geometry in the defaults under geometryDefaultsKey.
    EXPECT_TRUE(defaults.string(InAppBrowser::geometryDefaultsKey).has_value());
}

TEST_F(InAppBrowserWeb, EachNavigationReachesTheServerOnceAndTheAddressFollowsThePageShown) {
    const std::string html = "text/html";
    // The server records each request, which count reads back as "GET " followed by the target.
    LocalHTTPServer server([&](const LocalHTTPServer::Request& request) {
        const auto page = [&](std::string body) {
            return LocalHTTPServer::Reply{
                LocalHTTPServer::Reply::Kind::answer, 200, {{"Content-Type", html}}, body};
        };
        if (request.target == "/start.html")
            return page(
                "<html><head><title>Start</title></head><body>"
                "<a id=go href='/mailto.html' style='display:block;height:80px'>go</a></body></html>");
        if (request.target == "/mailto.html")
            return page("<html><head><title>Mailto</title></head><body>mailto page<img src='/slow'>"
                        "<script>location.href='mailto:ann@example.com';</script></body></html>");
        if (request.target == "/slow") {
            // Delays the answer by 300 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return LocalHTTPServer::Reply{LocalHTTPServer::Reply::Kind::answer,
                                          200,
                                          {{"Content-Type", "image/png"}},
                                          pngOfSize(3, 3).toStdString()};
        }
        return LocalHTTPServer::Reply::withStatus(404);
    });
    const auto url = [&](const std::string& path) {
        return QString::fromStdString("http://127.0.0.1:" + std::to_string(server.port()) + path);
    };
    const auto count = [&](const std::string& target) {
        const std::vector<std::string> requests = server.requests();
        return std::count(requests.begin(), requests.end(), "GET " + target);
    };
    testing::TemporaryDirectory folder;
    UserDefaults defaults(folder.path() / "defaults.json");
    testing::FakeWorkspace workspace;
    InAppBrowser browser(defaults, workspace);
    browser.open(QUrl(url("/start.html")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    ASSERT_TRUE(waitUntil([&] { return browser.windowTitle() == QStringLiteral("Start"); }));
    // Waits so a repeated request for the start page would show up.
    settle(500);
    EXPECT_EQ(count("/start.html"), 1);

    ASSERT_TRUE(click(browser, "go"));
    ASSERT_TRUE(waitUntil([&] { return count("/mailto.html") > 0; }));
    // The address and the title are those of the document shown, and its loading ends.
    EXPECT_TRUE(waitUntil([&] { return !browser.isLoading(); }));
    // Reads the address and title from the document itself, to compare them with what the browser
    // shows.
    const QString shown = evaluate(browser.page(), QStringLiteral("document.location.href")).toString();
    const QString title = evaluate(browser.page(), QStringLiteral("document.title")).toString();
    EXPECT_EQ(shown, url("/mailto.html"));
    EXPECT_EQ(browser.addressField()->text(), shown);
    EXPECT_EQ(browser.windowTitle(), title);
    EXPECT_TRUE(workspace.openedURLs.empty()) << "a page's script opens nothing on the desktop";

    settle(1000);
    EXPECT_EQ(count("/start.html"), 1);
    EXPECT_EQ(count("/mailto.html"), 1);
    // The slow image may or may not have been asked for before the check, but never twice.
    EXPECT_LE(count("/slow"), 1);
    EXPECT_LE(count("/favicon.ico"), 2) << "at most once per page";
}

// Pages are told apart by the colour on screen: red for the start page and blue for the mailto
// page. Title and address must then agree with what is really shown.
TEST_F(InAppBrowserWeb, AScriptSendingItsPageToAMailAddressLeavesAddressAndTitleOnThePageShown) {
    // Each page fills the view with its own colour, so what is on screen tells which page it is.
    LocalHTTPServer server([](const LocalHTTPServer::Request& request) {
        const auto page = [](std::string body) {
            return LocalHTTPServer::Reply{
                LocalHTTPServer::Reply::Kind::answer, 200, {{"Content-Type", "text/html"}}, std::move(body)};
        };
        if (request.target == "/start.html")
            return page(
                "<html><head><title>Start Page</title></head><body style='margin:0;background:#f00'>"
                "<a id=go href='/mailto.html' style='display:block;height:300px'>go</a></body></html>");
        if (request.target == "/mailto.html")
            return page("<html><head><title>Mailto Page</title></head><body style='margin:0;background:#00f'>"
                        "mailto page<script>location.href='mailto:ann@example.com';</script></body></html>");
        return LocalHTTPServer::Reply::withStatus(404);
    });
    const auto url = [&](const std::string& path) {
        return QString::fromStdString("http://127.0.0.1:" + std::to_string(server.port()) + path);
    };
    testing::TemporaryDirectory folder;
    UserDefaults defaults(folder.path() / "defaults.json");
    testing::FakeWorkspace workspace;
    InAppBrowser browser(defaults, workspace);
    // The colour on screen in the page's lower part, below its text.
    const auto shownColour = [&] {
        QWebEngineView* view = browser.webView();
        // A pixel in the middle, 40 pixels above the view's bottom edge, mapped into the browser
        // window so grabWindow can read it.
        const QPoint at = view->mapTo(&browser, QPoint(view->width() / 2, view->height() - 40));
        return browser.screen()->grabWindow(browser.winId(), at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
    };
    const auto pageShown = [&]() -> QString {
        const QColor colour = shownColour();
        // Mostly red is the start page and mostly blue is the mailto page. Any other colour is
        // returned as its name, to show in the failure output.
        if (colour.red() > 200 && colour.blue() < 60)
            return QStringLiteral("Start Page");
        if (colour.blue() > 200 && colour.red() < 60)
            return QStringLiteral("Mailto Page");
        return colour.name();
    };
    browser.open(QUrl(url("/start.html")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    ASSERT_TRUE(waitUntil([&] { return browser.windowTitle() == QStringLiteral("Start Page"); }));
    ASSERT_TRUE(waitUntil([&] { return pageShown() == QStringLiteral("Start Page"); }))
        << pageShown().toStdString();

    ASSERT_TRUE(click(browser, "go"));
    QStringList seen;
    QElapsedTimer timer;
    timer.start();
    // For 8 s the state is sampled every 50 ms. Each change is recorded, and the history is
    // printed if the check fails.
    while (timer.elapsed() < 8000) {
        const QString line = QStringLiteral("%1ms shown=%2 title=%3 address=%4 loading=%5")
                                 .arg(timer.elapsed())
                                 .arg(pageShown(), browser.windowTitle(), browser.addressField()->text())
                                 .arg(browser.isLoading());
        // section(' ', 1) drops the leading time, so only a change of state adds a line.
        if (seen.isEmpty() || seen.back().section(QLatin1Char(' '), 1) != line.section(QLatin1Char(' '), 1))
            seen.append(line);
        QTest::qWait(50);
    }
    const QString shown = pageShown();
    EXPECT_EQ(browser.windowTitle(), shown) << seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(browser.addressField()->text(),
              url(shown == QStringLiteral("Mailto Page") ? "/mailto.html" : "/start.html"));
    EXPECT_TRUE(workspace.openedURLs.empty()) << "a page's script opens nothing on the desktop";
    // Reports each accessibility fault found in the browser's widgets as a separate failure.
    for (const testing::AccessibleFault& fault : testing::accessibleFaults(&browser))
        ADD_FAILURE() << fault;
}

TEST_F(InAppBrowserWeb, NothingOfTheEngineReachesTheDisk) {
    // Runs after the suite's loads; the engine's folders would be under the test's home.
    const std::filesystem::path home = std::getenv("HOME");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        // Any path under home that contains "QtWebEngine" would mean the engine wrote its data to
        // disk.
        EXPECT_EQ(entry.path().string().find("QtWebEngine"), std::string::npos) << entry.path();
    }
}

} // namespace
} // namespace postlark
