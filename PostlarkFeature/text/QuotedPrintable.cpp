// QuotedPrintable.cpp - the quoted-printable decoder (RFC 2045) of bodies and headers.
#include "text/QuotedPrintable.hpp"

#include "text/Base64.hpp"

namespace postlark {

namespace {

// These are the padding bytes allowed between a soft-break "=" and its line end.
bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::string QuotedPrintable::decode(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    const std::size_t n = encoded.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(encoded[i]);
        if (c != '=') {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Two bytes must follow for an escape. "=4" at the end falls through to the soft-break
        // check and stays literal, giving "=4".
        if (i + 2 < n) {
            int high = hexDigitValue(encoded[i + 1]);
            int low = hexDigitValue(encoded[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        // A soft line break: "=", optional transport padding, then CR LF, LF, CR or the end.
        std::size_t j = i + 1;
        while (j < n && isBlank(static_cast<unsigned char>(encoded[j])))
            ++j;
        // When only blanks follow "=" up to the end, this is a final soft break: "abc= " gives
        // "abc", with the blanks dropped.
        if (j == n)
            break;
        if (j < n && (encoded[j] == '\r' || encoded[j] == '\n')) {
            // CR LF is consumed as one break; a lone CR or a lone LF ends the soft break on its
            // own.
            if (encoded[j] == '\r' && j + 1 < n && encoded[j + 1] == '\n')
                ++j;
            i = j + 1;
            continue;
        }
        // Only the "=" is consumed here. The bytes after it, skipped blanks included, are copied
        // on later passes, so "a= b" stays "a= b".
        out.push_back('=');
        ++i;
    }
    return out;
}

} // namespace postlark
