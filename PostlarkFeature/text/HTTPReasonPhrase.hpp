// HTTPReasonPhrase.hpp - the standard reason phrases of HTTP status codes.
#pragma once

#include <string_view>

namespace postlark {

/// The one table of reason phrases, for the API's status lines and the link check's rows. Pure;
/// safe from any thread.
struct HTTPReasonPhrase {
    /// The phrase of `status` as RFC 9110 names it (428, 429 and 431 as RFC 6585, 451 as RFC 7725),
    /// or "" for a code the table does not hold.
    static std::string_view of(int status);
};

} // namespace postlark
