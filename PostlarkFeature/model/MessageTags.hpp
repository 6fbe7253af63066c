// MessageTags.hpp - what a tag may look like, when two tags are the same, and their order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// Tag rules: pure functions, no state. Two tags are the same tag when their lower-case forms are equal.
struct MessageTags {
    static constexpr std::string_view allowedCharacters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-@";
    static constexpr std::size_t maxLength = 100;

    /// One tag's normal form, or nothing when nothing of it remains.
    static std::optional<std::string> normalizeTag(std::string_view tag);
    /// Normalised, de-duplicated (first spelling wins) and sorted.
    static std::vector<std::string> normalizeTags(const std::vector<std::string>& tags);
    /// The form under which equal tags meet (their lower-case form); what tag counts are keyed by.
    static std::string key(std::string_view tag);
    /// Case-insensitive order, ties broken by exact spelling.
    static void sortTags(std::vector<std::string>& tags);
};

} // namespace postlark
