// PreviewNavigationPolicy.cpp - what the message preview loads and which links it hands out.
#include "viewer/html/PreviewNavigationPolicy.hpp"

namespace postlark {

namespace {

using Destination = NavigationDecision::Destination;

/// Where a link the user followed goes; QUrl keeps schemes in lower case.
NavigationDecision handedOut(const QUrl& url, LinkOpenBehavior behavior) {
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        switch (behavior) {
        case LinkOpenBehavior::defaultBrowser:
            return {false, Destination::desktop};
        case LinkOpenBehavior::inAppBrowser:
            return {false, Destination::inAppBrowser};
        }
    }
    if (scheme == QLatin1String("mailto"))
        return {false, Destination::desktop};
    return {};
}

/// The view's own loads of its document: the first load arrives as typed, a reload as a reload.
bool isOwnLoad(QWebEnginePage::NavigationType type) {
    return type == QWebEnginePage::NavigationTypeTyped || type == QWebEnginePage::NavigationTypeReload;
}

} // namespace

NavigationDecision PreviewNavigationPolicy::navigation(const QUrl& url, QWebEnginePage::NavigationType type,
                                                       bool isMainFrame, const QUrl& currentURL,
                                                       LinkOpenBehavior behavior) {
    if (isMainFrame && isOwnLoad(type) && !currentURL.isEmpty() && url == currentURL)
        return {true, Destination::none};
    if (isMainFrame && type == QWebEnginePage::NavigationTypeLinkClicked && url.isValid())
        return handedOut(url, behavior);
    return {};
}

NavigationDecision PreviewNavigationPolicy::newWindow(const QUrl& url, bool userInitiated,
                                                      LinkOpenBehavior behavior) {
    if (!userInitiated || !url.isValid())
        return {};
    return handedOut(url, behavior);
}

} // namespace postlark
