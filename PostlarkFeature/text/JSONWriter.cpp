// JSONWriter.cpp - the project's one JSON text writer.
#include "text/JSONWriter.hpp"

#include "text/UTF8.hpp"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace postlark {

namespace {

using json = nlohmann::json;

/// Writes one value tree; strings that are valid UTF-8 (nearly all) are copied in runs between the
/// few bytes that need an escape instead of being decoded code point by code point.
class Writer {
public:
    Writer(std::string& out, JSONWriter::Options options) : out_(out), options_(options) {}

    void write(const json& value, std::size_t depth) {
        switch (value.type()) {
        case json::value_t::object:
            writeObject(value, depth);
            return;
        case json::value_t::array:
            writeArray(value, depth);
            return;
        case json::value_t::string:
            writeString(value.get_ref<const std::string&>());
            return;
        case json::value_t::boolean:
            out_ += value.get<bool>() ? "true" : "false";
            return;
        case json::value_t::null:
        case json::value_t::discarded:
            out_ += "null";
            return;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
        case json::value_t::binary:
            out_ += value.dump(-1, ' ', false, json::error_handler_t::replace);
            return;
        }
    }

    void writeString(std::string_view text) {
        if (!UTF8::isValid(text)) {
            // Let the library choose where each replacement goes, so every writer agrees with it.
            std::string quoted = json(text).dump(-1, ' ', false, json::error_handler_t::replace);
            writeValidString(std::string_view(quoted).substr(1, quoted.size() - 2), true);
            return;
        }
        writeValidString(text, false);
    }

private:
    bool pretty() const { return options_.indent >= 0; }

    void newline(std::size_t depth) {
        out_ += '\n';
        out_.append(depth * static_cast<std::size_t>(options_.indent), ' ');
    }

    void writeObject(const json& value, std::size_t depth) {
        if (value.empty()) {
            out_ += "{}";
            return;
        }
        out_ += '{';
        bool first = true;
        for (const auto& [key, element] : value.items()) {
            if (!first)
                out_ += ',';
            first = false;
            if (pretty())
                newline(depth + 1);
            writeString(key);
            out_ += pretty() ? ": " : ":";
            write(element, depth + 1);
        }
        if (pretty())
            newline(depth);
        out_ += '}';
    }

    void writeArray(const json& value, std::size_t depth) {
        if (value.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out_ += ',';
            first = false;
            if (pretty())
                newline(depth + 1);
            write(element, depth + 1);
        }
        if (pretty())
            newline(depth);
        out_ += ']';
    }

    static bool needsEscape(unsigned char c, const JSONWriter::Options& options) {
        if (c < 0x20 || c == '"' || c == '\\')
            return true;
        if (options.escapeSlash && c == '/')
            return true;
        return options.escapeHTML && (c == '&' || c == '<' || c == '>');
    }

    /// The first position at or after `pos` whose byte needs an escape, or the end; eight bytes are
    /// tested at a time.
    std::size_t plainRunEnd(std::string_view text, std::size_t pos) const {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        auto hasZeroByte = [](std::uint64_t word) { return (word - ones) & ~word & highs; };
        for (; pos + 8 <= text.size(); pos += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + pos, sizeof word);
            // A byte below 0x20 is one whose top three bits are all clear.
            std::uint64_t hits =
                hasZeroByte(word & (0xE0 * ones)) | hasZeroByte(word ^ ('"' * ones)) | hasZeroByte(word ^ ('\\' * ones));
            if (options_.escapeSlash)
                hits |= hasZeroByte(word ^ ('/' * ones));
            if (options_.escapeHTML)
                hits |= hasZeroByte(word ^ ('&' * ones)) | hasZeroByte(word ^ ('<' * ones)) |
                        hasZeroByte(word ^ ('>' * ones));
            if (hits)
                break;
        }
        for (; pos < text.size(); ++pos) {
            if (needsEscape(static_cast<unsigned char>(text[pos]), options_))
                break;
        }
        return pos;
    }

    /// `text` is valid UTF-8, or (when `escaped`) the inside of a string the library already escaped,
    /// in which only the optional escapes remain to be applied.
    void writeValidString(std::string_view text, bool escaped) {
        static constexpr char hex[] = "0123456789abcdef";
        out_ += '"';
        std::size_t copied = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            i = plainRunEnd(text, i);
            if (i == text.size())
                break;
            const auto c = static_cast<unsigned char>(text[i]);
            if (escaped && c == '\\') {
                // Keep the library's escape as it is, including the byte it escapes.
                ++i;
                continue;
            }
            out_.append(text.substr(copied, i - copied));
            copied = i + 1;
            out_ += '\\';
            switch (c) {
            case '"':
            case '\\':
            case '/':
                out_ += static_cast<char>(c);
                break;
            case '\b':
                out_ += 'b';
                break;
            case '\t':
                out_ += 't';
                break;
            case '\n':
                out_ += 'n';
                break;
            case '\f':
                out_ += 'f';
                break;
            case '\r':
                out_ += 'r';
                break;
            default:
                out_ += "u00";
                out_ += hex[c >> 4];
                out_ += hex[c & 0x0F];
                break;
            }
        }
        out_.append(text.substr(copied));
        out_ += '"';
    }

    std::string& out_;
    JSONWriter::Options options_;
};

/// The total length of the strings (keys included), a lower bound of the output's size.
std::size_t stringBytes(const json& value) {
    std::size_t total = 0;
    if (value.is_string())
        return value.get_ref<const std::string&>().size();
    if (value.is_object()) {
        for (const auto& [key, element] : value.items())
            total += key.size() + stringBytes(element);
    } else if (value.is_array()) {
        for (const auto& element : value)
            total += stringBytes(element);
    }
    return total;
}

} // namespace

std::string JSONWriter::dump(const nlohmann::json& value, Options options) {
    std::string out;
    // Escapes and layout rarely add more than a few percent to the strings' own size.
    const std::size_t strings = stringBytes(value);
    out.reserve(strings + strings / 16 + 256);
    append(out, value, options);
    return out;
}

void JSONWriter::append(std::string& out, const nlohmann::json& value, Options options) {
    Writer(out, options).write(value, 0);
}

void JSONWriter::appendString(std::string& out, std::string_view text, Options options) {
    Writer(out, options).writeString(text);
}

void JSONWriter::appendNumber(std::string& out, double value) {
    assert(std::isfinite(value) && "JSON has no form for NaN or infinity");
    constexpr double exactIntegerLimit = 9007199254740992.0; // 2^53
    char text[32];
    if (value == std::floor(value) && std::fabs(value) < exactIntegerLimit) {
        const auto [end, error] = std::to_chars(text, text + sizeof text, static_cast<std::int64_t>(value));
        out.append(text, end);
        return;
    }
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    out.append(text, end);
}

} // namespace postlark
