// InAppBrowserNavigationPolicy.hpp - what the in-app browser loads and what it hands to the desktop.
#pragma once

#include "viewer/html/NavigationDecision.hpp"

#include <QUrl>
#include <QWebEnginePage>

namespace postlark {

/// The in-app browser loads http, https and about pages in every frame. A mailto link the user
/// clicks in the main frame goes to the desktop; every other scheme is cancelled, so a page cannot
/// start desktop programs by itself. A new window is opened only when the user asked for it, and
/// then in the same view. Stateless; nothing fails.
struct InAppBrowserNavigationPolicy {
    static NavigationDecision navigation(const QUrl& url, QWebEnginePage::NavigationType type,
                                         bool isMainFrame);
    static NavigationDecision newWindow(const QUrl& url, bool userInitiated);
};

} // namespace postlark
