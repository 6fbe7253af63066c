// MIMEHeaderValue.cpp - a single-pass scanner for MIME type values and their parameters.
#include "model/MIMEHeaderValue.hpp"

#include "model/HeaderDecoding.hpp"
#include "text/Base64.hpp"
#include "text/PercentEncoding.hpp"

#include <tuple>
#include <utility>

namespace postlark {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

/// Reads "name=value" pairs separated by ";" from `text`, starting at `pos`.
void parseParameters(std::string_view text, std::size_t pos, std::map<std::string, std::string>& out) {
    const std::size_t n = text.size();
    while (pos < n) {
        // text[pos] is a ";" or the start of a parameter
        if (text[pos] == ';') {
            ++pos;
            continue;
        }
        std::size_t nameStart = pos;
        while (pos < n && text[pos] != '=' && text[pos] != ';')
            ++pos;
        std::string_view name = trimmed(text.substr(nameStart, pos - nameStart));
        if (pos >= n || text[pos] == ';')
            continue; // a parameter without a value is dropped
        ++pos;        // past "="
        while (pos < n && isSpace(text[pos]))
            ++pos;
        std::string value;
        if (pos < n && text[pos] == '"') {
            ++pos;
            while (pos < n && text[pos] != '"') {
                if (text[pos] == '\\' && pos + 1 < n)
                    ++pos;
                value.push_back(text[pos]);
                ++pos;
            }
            if (pos < n)
                ++pos; // closing quote
            while (pos < n && text[pos] != ';')
                ++pos; // anything between the closing quote and the next ";" is dropped
        } else {
            std::size_t valueStart = pos;
            while (pos < n && text[pos] != ';')
                ++pos;
            value = std::string(trimmed(text.substr(valueStart, pos - valueStart)));
        }
        if (!name.empty())
            out[std::string(name)] = std::move(value);
    }
}

/// Splits an extended value "charset'language'text" into its charset and text; without both
/// apostrophes the whole value is text in no named charset.
std::pair<std::string_view, std::string_view> splitExtendedValue(std::string_view value) {
    const std::size_t first = value.find('\'');
    const std::size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
    if (second == std::string_view::npos)
        return {std::string_view(), value};
    return {value.substr(0, first), value.substr(second + 1)};
}

/// The bytes of an extended value read in its charset; nothing when that fails.
std::optional<std::string> readInCharset(const std::string& bytes, std::string_view charset) {
    return convertCharsetToUTF8(bytes, charset.empty() ? std::string_view("UTF-8") : charset);
}

} // namespace

std::optional<MIMEHeaderValue> MIMEHeaderValue::parseContentType(std::string_view value) {
    std::size_t semicolon = value.find(';');
    std::string_view head = value.substr(0, semicolon);
    std::size_t slash = head.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view type = trimmed(head.substr(0, slash));
    std::string_view subtype = trimmed(head.substr(slash + 1));
    // A token ends at white space; what follows (a comment, stray words) is not part of it.
    if (std::size_t end = subtype.find_first_of(" \t("); end != std::string_view::npos)
        subtype = subtype.substr(0, end);
    if (type.empty() || subtype.empty())
        return std::nullopt;
    MIMEHeaderValue result;
    result.type = std::string(type);
    result.subtype = std::string(subtype);
    if (semicolon != std::string_view::npos)
        parseParameters(value, semicolon, result.parameters);
    return result;
}

std::optional<MIMEHeaderValue> MIMEHeaderValue::parseDisposition(std::string_view value) {
    if (trimmed(value).empty())
        return std::nullopt;
    std::size_t semicolon = value.find(';');
    MIMEHeaderValue result;
    result.type = std::string(trimmed(value.substr(0, semicolon)));
    if (semicolon != std::string_view::npos)
        parseParameters(value, semicolon, result.parameters);
    return result;
}

const std::string* MIMEHeaderValue::parameter(const std::string& name) const {
    auto it = parameters.find(name);
    return it == parameters.end() ? nullptr : &it->second;
}

std::optional<std::string> MIMEHeaderValue::decodedParameter(const std::string& name) const {
    const std::string* plain = parameter(name);
    auto orPlain = [&]() { return plain ? std::optional<std::string>(*plain) : std::nullopt; };

    if (const std::string* extended = parameter(name + "*")) {
        auto [charset, text] = splitExtendedValue(*extended);
        std::string bytes;
        bytes += *PercentEncoding::decoded(text, PercentEncoding::InvalidEscape::keep);
        if (auto decoded = readInCharset(bytes, charset))
            return decoded;
        return orPlain();
    }

    // Sections are looked up by number, so their order in the field does not matter; a section
    // written both ways counts in its "*" form.
    std::string bytes;
    std::string_view charset;
    bool anyExtended = false;
    std::size_t count = 0;
    for (;; ++count) {
        const std::string sectionName = name + "*" + std::to_string(count);
        if (const std::string* section = parameter(sectionName + "*")) {
            std::string_view text = *section;
            if (count == 0)
                std::tie(charset, text) = splitExtendedValue(text);
            bytes += *PercentEncoding::decoded(text, PercentEncoding::InvalidEscape::keep);
            anyExtended = true;
            continue;
        }
        const std::string* section = parameter(sectionName);
        if (section == nullptr)
            break;
        bytes += *section;
    }
    if (count == 0)
        return orPlain();
    if (!anyExtended)
        return bytes; // plain sections are taken as written, like a plain value
    if (auto decoded = readInCharset(bytes, charset))
        return decoded;
    return orPlain();
}

} // namespace postlark
