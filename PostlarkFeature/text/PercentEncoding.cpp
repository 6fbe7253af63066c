// PercentEncoding.cpp - undoing "%XX" escapes, as URIs, RFC 2231 values and cid: references use them.
#include "text/PercentEncoding.hpp"

#include "text/Base64.hpp"

namespace postlark {

std::optional<std::string> PercentEncoding::decoded(std::string_view text, InvalidEscape invalid) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must exist. For "%4" at the end, i + 2 is past the text, so high is -1 and
        // the "%" is invalid.
        const int high = i + 2 < text.size() ? hexDigitValue(text[i + 1]) : -1;
        // The low digit is read only when the high one is valid, so -1 here stands for either
        // digit being bad.
        const int low = high >= 0 ? hexDigitValue(text[i + 2]) : -1;
        if (low < 0) {
            if (invalid == InvalidEscape::fail)
                return std::nullopt;
            out.push_back(text[i]);
            continue;
        }
        // For example, "%2F" gives high 2 and low 15, which is byte 47, "/".
        out.push_back(static_cast<char>(high * 16 + low));
        // This skips both digits; the loop's ++i passes the "%".
        i += 2;
    }
    return out;
}

} // namespace postlark
