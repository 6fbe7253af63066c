// MetadataBodies.cpp - the body members of a metadata.json text, found without parsing the rest.
#include "store/MetadataBodies.hpp"

#include "text/Base64.hpp"
#include "text/UTF8.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

namespace postlark {

namespace {

// The four white-space characters JSON allows between tokens.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// The four hex digits at `pos` of `text`; -1 when they are not there.
long fourHex(std::string_view text, std::size_t pos) {
    // Fails when fewer than four bytes remain, or when hexDigitValue rejects any digit. Example:
    // "00e9" gives 233.
    if (pos + 4 > text.size())
        return -1;
    long value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        int digit = hexDigitValue(text[pos + i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

/// The first position at or after `pos` holding a backslash or a control character (below 0x20),
/// or the end; eight bytes at a time.
std::size_t plainRunEnd(std::string_view text, std::size_t pos) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    while (pos + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + pos, sizeof word);
        // Whether any byte is below 0x20, and whether any is zero after the XOR, i.e. a backslash
        // (the usual exact tests for the presence of such a byte; the loop below finds which).
        const std::uint64_t below = (word - ones * 0x20) & ~word & highs;
        // XOR with a backslash in every byte turns exactly the backslash bytes into zero, and the
        // next line applies the zero-byte test.
        const std::uint64_t other = word ^ (ones * static_cast<unsigned char>('\\'));
        const std::uint64_t equal = (other - ones) & ~other & highs;
        if ((below | equal) != 0)
            break;
        pos += 8;
    }
    // Handles the last fewer-than-eight bytes and finds the exact byte inside a flagged word.
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x20 || c == '\\')
            return pos;
        ++pos;
    }
    return pos;
}

// A cursor over the text. peek requires !atEnd, and the other methods leave the position just past
// what they consumed.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::size_t position() const { return pos_; }
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    void advance() { ++pos_; }

    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_]))
            ++pos_;
    }

    /// Skips the string literal starting at the current '"'; its text between the quotes, or
    /// nothing when it does not end. `hasEscape`: whether it holds a backslash.
    std::optional<std::string_view> skipString(bool& hasEscape) {
        // start points just after the opening quote, and pos_ moves past it.
        const std::size_t start = ++pos_;
        hasEscape = false;
        for (;;) {
            const void* quote = std::memchr(text_.data() + pos_, '"', text_.size() - pos_);
            if (!quote)
                return std::nullopt;
            std::size_t at = static_cast<std::size_t>(static_cast<const char*>(quote) - text_.data());
            // An odd run of backslashes before the quote escapes it.
            std::size_t backslashes = 0;
            // Counting stops at start, so the opening quote's side is never counted. Example: a\"
            // has one backslash and keeps searching, while a\\" has two and ends the string.
            while (at - backslashes > start && text_[at - backslashes - 1] == '\\')
                ++backslashes;
            // A backslash anywhere in the scanned segment counts too, not only those right before
            // the quote.
            hasEscape =
                hasEscape || backslashes > 0 || std::memchr(text_.data() + pos_, '\\', at - pos_) != nullptr;
            pos_ = at + 1;
            // After an escaped quote, the search resumes after it with start unchanged.
            if (backslashes % 2 == 0)
                return text_.substr(start, at - start);
        }
    }

    /// Skips a value; its content is left for the parser of `rest` to check, but strings must end
    /// and brackets pair, so that the member ends where it really ends.
    bool skipValue() {
        if (atEnd())
            return false;
        const char first = peek();
        if (first == '"') {
            bool escaped = false;
            return skipString(escaped).has_value();
        }
        // A scalar (number, literal or anything else) runs to the next delimiter. It fails when
        // empty, as in a member with no value before a comma.
        if (first != '{' && first != '[') {
            const std::size_t start = pos_;
            while (pos_ < text_.size()) {
                char c = text_[pos_];
                if (c == ',' || c == '}' || c == ']' || isSpace(c))
                    break;
                ++pos_;
            }
            return pos_ > start;
        }
        // A stack of expected closers. Example: {"a":[1} fails at } because ] is expected.
        std::vector<char> open;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            // Strings are skipped whole, so brackets inside them never count.
            if (c == '"') {
                bool escaped = false;
                if (!skipString(escaped))
                    return false;
                continue;
            }
            ++pos_;
            if (c == '{' || c == '[') {
                open.push_back(c == '{' ? '}' : ']');
            } else if (c == '}' || c == ']') {
                if (open.empty() || open.back() != c)
                    return false;
                open.pop_back();
                if (open.empty())
                    return true;
            }
        }
        // The text ended with brackets still open.
        return false;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

bool MetadataBodies::decodeString(std::string_view literal, std::string* out) {
    // The whole literal is validated as UTF-8 first. A null out only validates.
    if (!UTF8::isValid(literal))
        return false;
    if (out)
        out->reserve(literal.size());
    std::size_t runStart = 0;
    std::size_t pos = 0;
    // Appends the plain run from runStart up to end, unchanged.
    auto flush = [&](std::size_t end) {
        if (out)
            out->append(literal.substr(runStart, end - runStart));
    };
    while (pos < literal.size()) {
        pos = plainRunEnd(literal, pos);
        if (pos == literal.size())
            break;
        const auto c = static_cast<unsigned char>(literal[pos]);
        // A raw control character inside a JSON string is rejected.
        if (c < 0x20)
            return false;
        flush(pos);
        // A backslash as the last byte has no escape letter.
        if (pos + 1 >= literal.size())
            return false;
        const char escape = literal[pos + 1];
        pos += 2;
        char simple = 0;
        switch (escape) {
        case '"':
            simple = '"';
            break;
        case '\\':
            simple = '\\';
            break;
        case '/':
            simple = '/';
            break;
        case 'b':
            simple = '\b';
            break;
        case 'f':
            simple = '\f';
            break;
        case 'n':
            simple = '\n';
            break;
        case 'r':
            simple = '\r';
            break;
        case 't':
            simple = '\t';
            break;
        case 'u':
            break;
        default:
            return false;
        }
        if (escape != 'u') {
            if (out)
                out->push_back(simple);
            runStart = pos;
            continue;
        }
        long unit = fourHex(literal, pos);
        if (unit < 0)
            return false;
        pos += 4;
        char32_t codePoint = static_cast<char32_t>(unit);
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return false; // a low surrogate without its high one
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (pos + 2 > literal.size() || literal[pos] != '\\' || literal[pos + 1] != 'u')
                return false;
            long low = fourHex(literal, pos + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            pos += 6;
            codePoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                        (static_cast<char32_t>(low) - 0xDC00);
        }
        if (out)
            UTF8::append(*out, codePoint);
        runStart = pos;
    }
    // Appends the plain run after the last escape, or the whole literal when it had none.
    flush(pos);
    return true;
}

// Any syntax the scan checks that is wrong yields nullopt, not a partial split.
std::optional<MetadataBodies::Split> MetadataBodies::split(std::string_view json, unsigned wanted,
                                                           bool withRest) {
    Split result;
    Scanner scanner(json);
    scanner.skipSpace();
    if (scanner.atEnd() || scanner.peek() != '{')
        return std::nullopt;
    scanner.advance();
    // rest is rebuilt as object text that omits the three body members.
    if (withRest)
        result.rest.push_back('{');
    // firstKept decides whether a comma precedes the next kept member, and seen collects the body
    // bits already met.
    bool firstKept = true;
    unsigned seen = 0;
    scanner.skipSpace();
    if (!scanner.atEnd() && scanner.peek() == '}') {
        scanner.advance();
    } else {
        for (;;) {
            if (scanner.atEnd() || scanner.peek() != '"')
                return std::nullopt;
            const std::size_t memberStart = scanner.position();
            bool escaped = false;
            std::optional<std::string_view> key = scanner.skipString(escaped);
            // Keys holding escapes are rejected rather than decoded, so only literal spellings are
            // compared below.
            if (!key || escaped)
                return std::nullopt;
            scanner.skipSpace();
            if (scanner.atEnd() || scanner.peek() != ':')
                return std::nullopt;
            scanner.advance();
            scanner.skipSpace();
            const Body body = *key == "htmlBody"        ? html
                              : *key == "textBody"      ? text
                              : *key == "plainTextBody" ? plain
                                                        : Body{0};
            if (body != 0) {
                // A body member met twice, or whose value is not a string (null included), fails
                // the whole split.
                if ((seen & body) != 0 || scanner.atEnd() || scanner.peek() != '"')
                    return std::nullopt;
                seen |= body;
                std::optional<std::string_view> literal = scanner.skipString(escaped);
                if (!literal)
                    return std::nullopt;
                std::optional<std::string>& slot = body == html   ? result.htmlBody
                                                   : body == text ? result.textBody
                                                                  : result.plainTextBody;
                std::string decoded;
                // Unwanted bodies are still decoded, with a null out, so their escapes are
                // checked.
                const bool keep = (wanted & body) != 0;
                if (!decodeString(*literal, keep ? &decoded : nullptr))
                    return std::nullopt;
                if (keep)
                    slot = std::move(decoded);
            } else {
                // Other members are copied raw from the key to the end of the value; their content
                // is left to the parser of rest.
                if (!scanner.skipValue())
                    return std::nullopt;
                if (withRest) {
                    if (!firstKept)
                        result.rest.push_back(',');
                    firstKept = false;
                    result.rest.append(json.substr(memberStart, scanner.position() - memberStart));
                }
            }
            scanner.skipSpace();
            if (scanner.atEnd())
                return std::nullopt;
            // After a comma the loop requires another key, so a trailing comma before } fails.
            if (scanner.peek() == ',') {
                scanner.advance();
                scanner.skipSpace();
                continue;
            }
            if (scanner.peek() != '}')
                return std::nullopt;
            scanner.advance();
            break;
        }
    }
    scanner.skipSpace();
    // Any non-space text after the closing brace fails the split.
    if (!scanner.atEnd())
        return std::nullopt;
    if (withRest)
        result.rest.push_back('}');
    return result;
}

} // namespace postlark
