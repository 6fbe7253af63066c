// HeaderDecoding.cpp - RFC 2047 encoded words, charsets, quoted-printable and safe path names.
#include "model/HeaderDecoding.hpp"

#include "text/Base64.hpp"
#include "text/Graphemes.hpp"
#include "text/ICURegex.hpp"
#include "text/QuotedPrintable.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <memory>

namespace postlark {

namespace {

// ICU reads option suffixes (",locale=ja") and treats an empty name as the platform default, so only
// plain charset labels are looked up.
bool isPlainCharsetLabel(std::string_view name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.' || c == ':' || c == '+' || c == '(' || c == ')';
        if (!ok)
            return false;
    }
    return true;
}

// Charset names as mail uses them are the registered IANA (and MIME) names and aliases; ICU knows
// many more private aliases, which are not accepted here.
bool isKnownCharsetName(const std::string& name) {
    for (const char* standard : {"IANA", "MIME", "WINDOWS"}) {
        UErrorCode status = U_ZERO_ERROR;
        const char* canonical = ucnv_getCanonicalName(name.c_str(), standard, &status);
        if (U_SUCCESS(status) && canonical != nullptr)
            return true;
    }
    return false;
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr openStrictConverter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &status));
    if (U_FAILURE(status))
        return nullptr;
    // Stop at the first unmappable or malformed sequence instead of substituting.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

// Converts with a converter of a known name; nothing when a byte sequence is invalid in it.
std::optional<std::string> convertKnown(std::string_view bytes, const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    if (ucnv_compareNames(name.c_str(), "UTF-8") == 0 || ucnv_compareNames(name.c_str(), "utf8") == 0) {
        if (!UTF8::isValid(bytes))
            return std::nullopt;
        return std::string(bytes);
    }
    ConverterPtr source = openStrictConverter(name.c_str());
    ConverterPtr target = openStrictConverter("UTF-8");
    if (!source || !target)
        return std::nullopt;

    std::string out;
    out.resize(bytes.size() + bytes.size() / 2 + 16);
    char* targetStart = out.data();
    char* targetPos = targetStart;
    const char* sourcePos = bytes.data();
    const char* sourceLimit = bytes.data() + bytes.size();
    UChar pivot[1024];
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    bool reset = true;
    for (;;) {
        status = U_ZERO_ERROR;
        ucnv_convertEx(target.get(), source.get(), &targetPos, targetStart + out.size(), &sourcePos,
                       sourceLimit, pivot, &pivotSource, &pivotTarget, pivot + 1024, reset, true, &status);
        reset = false;
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        std::size_t written = static_cast<std::size_t>(targetPos - targetStart);
        out.resize(out.size() * 2);
        targetStart = out.data();
        targetPos = targetStart + written;
    }
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(static_cast<std::size_t>(targetPos - targetStart));
    return out;
}

// Whether every character of `gap` is white space; a character counts by its first code point.
bool isWhitespaceGap(std::string_view gap) {
    bool whitespace = true;
    Graphemes::forEach(gap, [&](std::string_view cluster) {
        std::size_t pos = 0;
        whitespace = u_hasBinaryProperty(static_cast<UChar32>(UTF8::decode(cluster, pos)), UCHAR_WHITE_SPACE);
        return whitespace;
    });
    return whitespace;
}

bool isPathSeparator(char c) {
    return c == '/' || c == '\\' || c == ':' || c == '\0';
}

bool isLeadingJunk(char32_t c) {
    return c == '.' || UnicodeSets::isWhitespaceOrNewline(c);
}

} // namespace

std::optional<std::string> convertCharsetToUTF8(std::string_view bytes, std::string_view charset) {
    if (!isPlainCharsetLabel(charset))
        return std::nullopt;
    std::string name(charset);
    if (!isKnownCharsetName(name))
        return std::nullopt;
    return convertKnown(bytes, name);
}

std::string encodingForCharset(std::string_view charset) {
    std::string_view name = charset;
    // RFC 2231 lets a language follow the charset after "*".
    std::size_t start = 0;
    while (start < charset.size() && charset[start] == '*')
        ++start;
    if (start < charset.size()) {
        std::size_t end = charset.find('*', start);
        name = charset.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    }
    if (isPlainCharsetLabel(name) && isKnownCharsetName(std::string(name)))
        return std::string(name);
    return "UTF-8";
}

std::string decodeQEncoding(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    std::size_t i = 0;
    while (i < encoded.size()) {
        char c = encoded[i];
        if (c == '=' && i + 2 < encoded.size()) {
            int hi = hexDigitValue(encoded[i + 1]);
            int lo = hexDigitValue(encoded[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 3;
                continue;
            }
        }
        // A "=" without two hex digits after it is a literal "=".
        out.push_back(c == '_' ? ' ' : c);
        ++i;
    }
    return out;
}

std::optional<std::string> sanitizedPathComponent(std::string_view text) {
    std::string replaced(text);
    for (char& c : replaced) {
        if (isPathSeparator(c))
            c = '_';
    }
    // Trimming and stripping leading dots, repeated until nothing changes, comes to this: drop every
    // leading dot and white space, and trailing white space. A single pass of each could leave ".."
    // (". .." trims to ".."), which must never name a folder or file.
    std::string_view result = UnicodeSets::trimmedStart(replaced, &isLeadingJunk);
    result = UnicodeSets::trimmedEnd(result, &UnicodeSets::isWhitespaceOrNewline);
    if (result.empty() || result == "." || result == ".." || result.front() == '.')
        return std::nullopt;
    return std::string(result);
}

std::string decodeQuotedPrintable(std::string_view text) {
    return repairUTF8(QuotedPrintable::decode(text));
}

std::string decodeEncodedWords(std::string_view value) {
    if (value.find("=?") == std::string_view::npos)
        return std::string(value);
    static const ICURegex encodedWord(R"(=\?([^?\s]+)\?([bBqQ])\?([^?\s]*)\?=)");
    std::vector<RegexMatch> matches = encodedWord.findAll(value);
    if (matches.empty())
        return std::string(value);

    std::string result;
    result.reserve(value.size());
    std::size_t position = 0;
    bool previousDecoded = false;
    for (const RegexMatch& match : matches) {
        std::string_view gap = value.substr(position, match.whole.begin - position);
        if (!(previousDecoded && isWhitespaceGap(gap)))
            result.append(gap);
        position = match.whole.end;

        std::string_view charset = *match.group(value, 1);
        char letter = (*match.group(value, 2))[0];
        std::string_view encoded = *match.group(value, 3);
        std::optional<std::string> bytes;
        if (letter == 'B' || letter == 'b')
            bytes = decodeBase64(encoded, Base64Skip::nothing);
        else
            bytes = decodeQEncoding(encoded);
        std::optional<std::string> decoded;
        if (bytes)
            decoded = convertKnown(*bytes, encodingForCharset(charset));
        if (!decoded) {
            result.append(match.text(value));
            previousDecoded = false;
            continue;
        }
        result.append(*decoded);
        previousDecoded = true;
    }
    result.append(value.substr(position));
    return result;
}

} // namespace postlark
