// InAppBrowserNavigationPolicy.cpp - what the in-app browser loads and what it hands to the desktop.
#include "viewer/html/InAppBrowserNavigationPolicy.hpp"

namespace postlark {

namespace {

using Destination = NavigationDecision::Destination;

/// QUrl keeps schemes in lower case, so "HTTPS:" is allowed too.
bool loadsInside(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("about"));
}

bool isMail(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("mailto");
}

} // namespace

NavigationDecision InAppBrowserNavigationPolicy::navigation(const QUrl& url,
                                                            QWebEnginePage::NavigationType type,
                                                            bool isMainFrame) {
    if (loadsInside(url))
        return {true, Destination::none};
    if (isMainFrame && type == QWebEnginePage::NavigationTypeLinkClicked && isMail(url))
        return {false, Destination::desktop};
    return {};
}

NavigationDecision InAppBrowserNavigationPolicy::newWindow(const QUrl& url, bool userInitiated) {
    if (!userInitiated)
        return {};
    if (loadsInside(url))
        return {false, Destination::thisView};
    if (isMail(url))
        return {false, Destination::desktop};
    return {};
}

} // namespace postlark
