// JSONWriter.hpp - the project's one JSON text writer: metadata.json, the API records, agent replies.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace postlark {

/// Writes JSON text from nlohmann values, and pieces of JSON text (strings, numbers) for writers
/// that walk their own values. Objects come out in key byte order (nlohmann's `json` keeps a
/// `std::map`). Strings are written raw (no \u escapes above U+001F); mail text is not always valid
/// UTF-8, so ill-formed bytes become U+FFFD exactly as nlohmann's `error_handler_t::replace` does.
/// Stateless and thread-safe; never throws but for allocation.
struct JSONWriter {
    struct Options {
        /// "/" written as "\/".
        bool escapeSlash = false;
        /// "&", "<" and ">" written as \u0026, \u003c and \u003e, so the text is safe inside HTML.
        bool escapeHTML = false;
        /// Below 0: compact. Otherwise the layout of nlohmann's `dump(indent)`.
        int indent = -1;
    };

    /// The text of `value`. Doubles are written as nlohmann writes them ("100.0", NaN as null);
    /// writers that need another number form walk their values and use `appendNumber`.
    static std::string dump(const nlohmann::json& value, Options options);
    static std::string dump(const nlohmann::json& value) { return dump(value, Options{}); }

    /// Appends `value`'s text to `out`.
    static void append(std::string& out, const nlohmann::json& value, Options options);

    /// Appends `text` as a quoted JSON string with the escapes of `options`.
    static void appendString(std::string& out, std::string_view text, Options options);
    static void appendString(std::string& out, std::string_view text) { appendString(out, text, Options{}); }

    /// Appends a finite double: integral with a magnitude below 2^53 in integer form ("30", "0" for
    /// -0.0), otherwise the shortest form that reads back to the same double ("2.5", "1e+300",
    /// "16.666666666666668"). Requires a finite value.
    static void appendNumber(std::string& out, double value);
};

} // namespace postlark
