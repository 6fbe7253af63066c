// StoreAttachmentNames.hpp - distinct, length-limited file names for one message's attachments.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

namespace postlark {

/// Hands out the file names under one message's Attachments directory. Every claimed name is distinct
/// from those claimed before and at most `maxBytes` bytes long: a clashing name gets " (2)", " (3)"
/// ... before its extension, and an over-long name is shortened (at a UTF-8 character boundary) while
/// its extension is kept, so neither a clash nor a long name can make storing a message fail.
class StoreAttachmentNames {
public:
    explicit StoreAttachmentNames(std::size_t maxBytes)
        : maxBytes_(maxBytes < minimumBytes ? minimumBytes : maxBytes) {}

    /// A name for the next attachment, derived from `name` (a safe, non-empty path component).
    std::string claim(std::string_view name);

private:
    /// Extensions longer than this are treated as part of the name (they are not file types).
    static constexpr std::size_t maxExtensionBytes = 32;
    /// Room for a short stem, a counter and a kept extension.
    static constexpr std::size_t minimumBytes = 64;

    std::size_t maxBytes_;
    std::unordered_set<std::string> used_;
};

} // namespace postlark
