// PreviewNavigationPolicy.hpp - what the message preview loads and which links it hands out.
#pragma once

#include "inbox/LinkOpenBehavior.hpp"
#include "viewer/html/NavigationDecision.hpp"

#include <QUrl>
#include <QWebEnginePage>

namespace postlark {

/// The message preview shows only its own document: it loads nothing but the main-frame load of its
/// current URL. A link the user clicks in the main frame, or a user-initiated request for a new
/// window (a `target=_blank` link arrives only as one), goes out: http and https to the default or
/// the in-app browser, mailto to the desktop; any other scheme nowhere. Frames, refreshes, form
/// submissions and windows a page asks for by itself open nothing. Stateless; nothing fails.
///
/// The view cancels by returning false from `acceptNavigationRequest` and opens the URL itself:
/// accepting an external scheme would make the engine hand it to the desktop on its own.
struct PreviewNavigationPolicy {
    static NavigationDecision navigation(const QUrl& url, QWebEnginePage::NavigationType type,
                                         bool isMainFrame, const QUrl& currentURL, LinkOpenBehavior behavior);
    static NavigationDecision newWindow(const QUrl& url, bool userInitiated, LinkOpenBehavior behavior);
};

} // namespace postlark
