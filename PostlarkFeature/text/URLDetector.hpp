// URLDetector.hpp - web addresses in plain text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// Finds web addresses in plain text in one linear pass. A link starts at "http://" or "https://"
/// (any letter case), or at "www." (any case) that does not follow a word character; the latter is
/// completed with "http://". It runs to white space, a control character, "<", ">" or '"'; then
/// trailing ".,;:!?'" are dropped, and so is a trailing ")" or "]" that has no partner inside the
/// link, repeatedly. A link with nothing left after its start is none. Mail addresses and other
/// schemes are not links here.
///
/// Stateless: safe on any thread; nothing thrown but allocation failure.
struct URLDetector {
    struct Match {
        std::size_t begin = 0; ///< byte range of the link in the text
        std::size_t end = 0;
        std::string url; ///< the link as written, "http://" put before a "www." start

        friend bool operator==(const Match&, const Match&) = default;
    };

    /// Every link of `text`, in text order.
    static std::vector<Match> matches(std::string_view text);
};

} // namespace postlark
