// MessageSnippet.hpp - the short one-line text that message listings show per row.
#pragma once

#include "model/EmailMessage.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace postlark {

/// The listing snippet of a message: its source text (the plain-text rendering, else the text body,
/// else the preview, else nothing; the first that is present even when empty) with every run of
/// white space (ICU's \s) made one space, trimmed, and cut after `maxCharacters` user-perceived
/// characters with "..." appended when longer. Linear in the source and stops collapsing once the
/// cut is certain, so a 50 MiB body costs only what it takes to find its first characters.
/// Pure and thread-safe.
struct MessageSnippet {
    static constexpr std::size_t maxCharacters = 200;

    static std::string of(const EmailMessage& message);
    static std::string of(std::string_view source);
    /// The source the snippet is made from (see above).
    static std::string_view sourceOf(const EmailMessage& message);
};

} // namespace postlark
