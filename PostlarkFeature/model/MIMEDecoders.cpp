// MIMEDecoders.cpp - undoing the Content-Transfer-Encoding of a MIME body.
#include "model/MIMEDecoders.hpp"

#include "text/Base64.hpp"
#include "text/CaseFolding.hpp"
#include "text/QuotedPrintable.hpp"

#include <array>
#include <cstdint>

namespace postlark {

namespace {

std::string_view trimmedASCII(std::string_view text) {
    // ASCII white space, including vertical tab and form feed.
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::string> MIMEDecoders::decode(std::string_view body, std::string_view encoding) {
    // e.g. " BASE64\r\n" becomes "base64", so any case and surrounding white space match.
    std::string name = CaseFolding::asciiLowercased(trimmedASCII(encoding));
    if (name == "base64")
        return decodeBase64(body, Base64Skip::whitespace);
    if (name == "quoted-printable")
        return QuotedPrintable::decode(body);
    // Any other name leaves the body as it is; only base64 can give nothing.
    return std::string(body);
}

} // namespace postlark
