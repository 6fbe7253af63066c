// LinkOpenBehavior.hpp - where links clicked in the HTML preview open.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace postlark {

/// The raw value is what user defaults hold and identifies a case in lists.
enum class LinkOpenBehavior { defaultBrowser, inAppBrowser };

inline constexpr std::array<LinkOpenBehavior, 2> allLinkOpenBehaviors{LinkOpenBehavior::defaultBrowser,
                                                                      LinkOpenBehavior::inAppBrowser};

inline constexpr std::string_view rawValue(LinkOpenBehavior behavior) {
    switch (behavior) {
    case LinkOpenBehavior::defaultBrowser:
        return "defaultBrowser";
    case LinkOpenBehavior::inAppBrowser:
        return "inAppBrowser";
    }
    return "defaultBrowser";
}

/// Only the exact, case-sensitive raw values give a case.
inline constexpr std::optional<LinkOpenBehavior> linkOpenBehaviorFromRawValue(std::string_view text) {
    for (LinkOpenBehavior behavior : allLinkOpenBehaviors)
        if (rawValue(behavior) == text)
            return behavior;
    return std::nullopt;
}

} // namespace postlark
