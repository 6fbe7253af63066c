// NavigationPolicyTest.cpp - the preview's and the in-app browser's navigation policies as tables.
#include "viewer/html/InAppBrowserNavigationPolicy.hpp"
#include "viewer/html/PreviewNavigationPolicy.hpp"

#include <gtest/gtest.h>

namespace postlark {

// Beside the type, so GoogleTest finds them.
std::ostream& operator<<(std::ostream& os, NavigationDecision::Destination d) {
    // The names are indexed by the destination's integer value, so their order must match the
    // enum's: none, desktop, inAppBrowser, thisView.
    const char* names[] = {"none", "desktop", "inAppBrowser", "thisView"};
    return os << names[static_cast<int>(d)];
}

// Prints a decision as, for example, "cancel+desktop". A default decision prints "cancel+none".
void PrintTo(const NavigationDecision& d, std::ostream* os) {
    *os << (d.accept ? "accept" : "cancel") << "+" << d.destination;
}

namespace {

using Destination = NavigationDecision::Destination;
using Type = QWebEnginePage::NavigationType;

// Short names for the navigation types keep each table row on one line.
constexpr Type linkClicked = QWebEnginePage::NavigationTypeLinkClicked;
constexpr Type typed = QWebEnginePage::NavigationTypeTyped;
constexpr Type other = QWebEnginePage::NavigationTypeOther;
constexpr Type redirect = QWebEnginePage::NavigationTypeRedirect;
constexpr Type reload = QWebEnginePage::NavigationTypeReload;
constexpr Type formSubmitted = QWebEnginePage::NavigationTypeFormSubmitted;
constexpr Type backForward = QWebEnginePage::NavigationTypeBackForward;

// Every navigation type the property tests sweep over.
const Type allTypes[] = {linkClicked, typed, other, redirect, reload, formSubmitted, backForward};

const QUrl current(QStringLiteral("postlark-message://tok/"));

// The URLs the property tests sweep over. They mix the own URL and near misses, web schemes in
// both cases, mail, about, file, javascript, data, a custom scheme, an empty URL and tel.
const char* const urls[] = {"postlark-message://tok/",
                            "postlark-message://tok/cid/0",
                            "postlark-message://other/",
                            "https://a.example/x",
                            "HTTP://a.example/",
                            "mailto:ann@example.com",
                            "about:blank",
                            "about:blank#top",
                            "file:///etc/passwd",
                            "javascript:alert(1)",
                            "data:text/html,x",
                            "ssh://host",
                            "",
                            "tel:123"};

// One preview table row: the request's URL, type and frame, the user's link behaviour, and the
// expected decision. A {} expectation means cancel with destination none.
struct PreviewCase {
    const char* name;
    const char* url;
    Type type;
    bool mainFrame;
    LinkOpenBehavior behavior;
    NavigationDecision expected;
};

void PrintTo(const PreviewCase& c, std::ostream* os) {
    *os << c.name;
}

// Shorthands for the two link behaviours used in the table.
constexpr LinkOpenBehavior browser = LinkOpenBehavior::defaultBrowser;
constexpr LinkOpenBehavior inApp = LinkOpenBehavior::inAppBrowser;

// Worked cases: the own URL loads only when typed or reloaded in the main frame. A main-frame
// click on http or https goes to the desktop or the in-app browser by behaviour, while mailto
// always goes to the desktop. Every other click, frame load, redirect, form or history step is
// cancelled and sent nowhere.
const PreviewCase previewCases[] = {
    {"OwnLoad", "postlark-message://tok/", typed, true, browser, {true, Destination::none}},
    {"OwnReload", "postlark-message://tok/", reload, true, inApp, {true, Destination::none}},
    {"OwnURLInFrame", "postlark-message://tok/", typed, false, browser, {}},
    {"OwnURLAsRedirect", "postlark-message://tok/", redirect, true, browser, {}},
    {"OtherTokenTyped", "postlark-message://other/", typed, true, browser, {}},
    {"HttpsClickDefaultBrowser",
     "https://a.example/x",
     linkClicked,
     true,
     browser,
     {false, Destination::desktop}},
    {"HttpsClickInApp", "https://a.example/x", linkClicked, true, inApp, {false, Destination::inAppBrowser}},
    {"UpperCaseSchemeClick",
     "HTTP://a.example/",
     linkClicked,
     true,
     inApp,
     {false, Destination::inAppBrowser}},
    {"MailtoClickInApp", "mailto:ann@example.com", linkClicked, true, inApp, {false, Destination::desktop}},
    {"MailtoClickDefault",
     "mailto:ann@example.com",
     linkClicked,
     true,
     browser,
     {false, Destination::desktop}},
    {"HttpsClickInFrame", "https://a.example/x", linkClicked, false, browser, {}},
    {"FrameLoad", "https://a.example/x", other, false, browser, {}},
    {"MetaRefresh", "https://a.example/x", redirect, true, browser, {}},
    {"FormSubmission", "https://a.example/x", formSubmitted, true, inApp, {}},
    {"BackForward", "https://a.example/x", backForward, true, browser, {}},
    {"AnchorClick", "about:blank#top", linkClicked, true, browser, {}},
    {"FileClick", "file:///etc/passwd", linkClicked, true, browser, {}},
    {"JavascriptClick", "javascript:alert(1)", linkClicked, true, browser, {}},
    {"CustomSchemeClick", "ssh://host", linkClicked, true, browser, {}},
    {"EmptyClick", "", linkClicked, true, browser, {}},
};

class PreviewNavigation : public testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewNavigation, Decides) {
    const PreviewCase& c = GetParam();
    EXPECT_EQ(PreviewNavigationPolicy::navigation(QUrl(QString::fromUtf8(c.url)), c.type, c.mainFrame,
                                                  current, c.behavior),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(Requests, PreviewNavigation, testing::ValuesIn(previewCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewNavigationPolicy, NothingLoadsButItsOwnDocumentAndOnlyClicksGoOut) {
    // Over every type, frame, scheme and behaviour: the one load allowed is the main frame's own
    // URL, nothing is both loaded and handed out, and only a main-frame click on a web or mail
    // address leaves the preview.
    for (const char* text : urls) {
        const QUrl url(QString::fromUtf8(text));
        const QString scheme = url.scheme();
        const bool goesOut = scheme == "http" || scheme == "https" || scheme == "mailto";
        for (Type type : allTypes) {
            for (bool mainFrame : {false, true}) {
                for (LinkOpenBehavior behavior : allLinkOpenBehaviors) {
                    SCOPED_TRACE(testing::Message() << text << " type " << type << " main " << mainFrame
                                                    << " behaviour " << rawValue(behavior));
                    const auto d =
                        PreviewNavigationPolicy::navigation(url, type, mainFrame, current, behavior);
                    // A load is accepted only in the main frame, for a URL equal to the current
                    // one, and only when typed or reloaded. The own URL as a redirect or in a
                    // frame is refused.
                    EXPECT_EQ(d.accept, mainFrame && url == current && (type == typed || type == reload));
                    // An accepted load is never also handed elsewhere.
                    EXPECT_TRUE(!d.accept || d.destination == Destination::none);
                    EXPECT_EQ(d.destination != Destination::none,
                              mainFrame && type == linkClicked && goesOut);
                    // The preview never asks to show a URL in itself; only the in-app browser uses
                    // thisView.
                    EXPECT_NE(d.destination, Destination::thisView);
                }
            }
        }
    }
    // Before the first load there is no own URL to allow.
    EXPECT_FALSE(PreviewNavigationPolicy::navigation(QUrl(), typed, true, QUrl(), browser).accept);
}

// A new-window request is refused with a default decision unless the user started it. When the
// user did, it is decided exactly like a main-frame link click.
TEST(PreviewNavigationPolicy, NewWindowsGoOutOnlyWhenTheUserAsked) {
    for (const char* text : urls) {
        const QUrl url(QString::fromUtf8(text));
        for (LinkOpenBehavior behavior : allLinkOpenBehaviors) {
            SCOPED_TRACE(testing::Message() << text << " behaviour " << rawValue(behavior));
            EXPECT_EQ(PreviewNavigationPolicy::newWindow(url, false, behavior), NavigationDecision{});
            EXPECT_EQ(PreviewNavigationPolicy::newWindow(url, true, behavior),
                      PreviewNavigationPolicy::navigation(url, linkClicked, true, current, behavior));
        }
    }
    // A worked example: a user-started https window with the in-app behaviour goes to the in-app
    // browser without loading in the preview.
    EXPECT_EQ(PreviewNavigationPolicy::newWindow(QUrl("https://a.example/"), true, inApp),
              (NavigationDecision{false, Destination::inAppBrowser}));
}

// The in-app browser has no link behaviour or own URL, so its rows hold only the request and the
// expected decision.
struct BrowserCase {
    const char* name;
    const char* url;
    Type type;
    bool mainFrame;
    NavigationDecision expected;
};

void PrintTo(const BrowserCase& c, std::ostream* os) {
    *os << c.name;
}

// Worked cases: http, https and about load in any frame and for any type, including redirects and
// upper-case schemes. Mailto is handed to the desktop only for a main-frame click and is refused
// otherwise. Every other scheme, and the empty URL, is refused.
const BrowserCase browserCases[] = {
    {"HttpsLink", "https://a.example/x", linkClicked, true, {true, Destination::none}},
    {"UpperCaseHttps", "HTTPS://a.example/", linkClicked, true, {true, Destination::none}},
    {"HttpInFrame", "http://a.example/", other, false, {true, Destination::none}},
    {"Redirect", "https://a.example/x", redirect, true, {true, Destination::none}},
    {"AboutBlankFrame", "about:blank", other, false, {true, Destination::none}},
    {"MailtoClick", "mailto:ann@example.com", linkClicked, true, {false, Destination::desktop}},
    {"MailtoScripted", "mailto:ann@example.com", other, true, {}},
    {"MailtoRedirect", "mailto:ann@example.com", redirect, true, {}},
    {"MailtoClickInFrame", "mailto:ann@example.com", linkClicked, false, {}},
    {"FileClick", "file:///etc/passwd", linkClicked, true, {}},
    {"CustomSchemeClick", "ssh://host", linkClicked, true, {}},
    {"TelClick", "tel:123", linkClicked, true, {}},
    {"DataFrame", "data:text/html,x", other, false, {}},
    {"Empty", "", linkClicked, true, {}},
};

class InAppBrowserNavigation : public testing::TestWithParam<BrowserCase> {};

TEST_P(InAppBrowserNavigation, Decides) {
    const BrowserCase& c = GetParam();
    EXPECT_EQ(InAppBrowserNavigationPolicy::navigation(QUrl(QString::fromUtf8(c.url)), c.type, c.mainFrame),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(Requests, InAppBrowserNavigation, testing::ValuesIn(browserCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InAppBrowserNavigationPolicy, OnlyMailClicksLeaveAndOnlyWebPagesLoad) {
    for (const char* text : urls) {
        const QUrl url(QString::fromUtf8(text));
        const QString scheme = url.scheme();
        // "about" counts as web here, so about:blank and about:blank#top load.
        const bool web = scheme == "http" || scheme == "https" || scheme == "about";
        for (Type type : allTypes) {
            for (bool mainFrame : {false, true}) {
                SCOPED_TRACE(testing::Message() << text << " type " << type << " main " << mainFrame);
                const auto d = InAppBrowserNavigationPolicy::navigation(url, type, mainFrame);
                // Acceptance depends only on the scheme, never on the navigation type or the
                // frame.
                EXPECT_EQ(d.accept, web);
                // Only a main-frame mailto click is sent elsewhere. No web load is both accepted
                // and handed out.
                EXPECT_EQ(d.destination != Destination::none,
                          scheme == "mailto" && mainFrame && type == linkClicked);
            }
        }
    }
}

TEST(InAppBrowserNavigationPolicy, NewWindowsOnlyWhenTheUserAskedAndInTheSameView) {
    // For a user-started window, web and about URLs reopen in the same view and mailto goes to the
    // desktop. Other schemes and the empty URL are refused. Without the user, every request is
    // refused.
    const std::tuple<const char*, bool, NavigationDecision> rows[] = {
        {"https://a.example/", true, {false, Destination::thisView}},
        {"about:blank", true, {false, Destination::thisView}},
        {"https://a.example/", false, {}},
        {"mailto:ann@example.com", true, {false, Destination::desktop}},
        {"mailto:ann@example.com", false, {}},
        {"file:///etc/passwd", true, {}},
        {"", true, {}},
    };
    for (const auto& [text, userInitiated, expected] : rows) {
        SCOPED_TRACE(testing::Message() << text << " user " << userInitiated);
        EXPECT_EQ(InAppBrowserNavigationPolicy::newWindow(QUrl(QString::fromUtf8(text)), userInitiated),
                  expected);
    }
}

} // namespace
} // namespace postlark
