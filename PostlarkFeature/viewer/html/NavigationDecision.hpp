// NavigationDecision.hpp - the answer of a web view's navigation policy.
#pragma once

namespace postlark {

/// What a web view does with one navigation or new-window request: load it or not, and where the
/// URL goes instead. A plain value.
struct NavigationDecision {
    enum class Destination {
        none,         ///< dropped silently
        desktop,      ///< the desktop's handler for the scheme (default browser, mail client)
        inAppBrowser, ///< the application's browser window
        thisView,     ///< loaded in the asking view instead of a new window
    };

    /// Whether the view loads the request itself.
    bool accept = false;
    Destination destination = Destination::none;

    friend bool operator==(const NavigationDecision&, const NavigationDecision&) = default;
};

} // namespace postlark
