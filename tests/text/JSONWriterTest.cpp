// JSONWriterTest.cpp - the JSON writer against nlohmann's own text, its escapes and number forms.
#include "text/JSONWriter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace postlark {
namespace {

using json = nlohmann::json;

// The reference text from nlohmann: indent -1 is compact, ensure_ascii is false so non-ASCII stays
// as UTF-8, and invalid UTF-8 is replaced with U+FFFD instead of throwing.
std::string libraryText(const json& value, int indent) {
    return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

// The samples cover empty containers, null, keys given out of order, every required string escape,
// multi-byte and invalid UTF-8, integer extremes up to the largest uint64, and nesting.
std::vector<json> sampleValues() {
    return {
        json::object(),
        json::array(),
        json(nullptr),
        json{{"b", 1}, {"a", json::array({true, false, nullptr})}, {"c", json::object()}},
        json{{"text", "quote \" backslash \\ controls \b\f\n\r\t\x01\x1f slash / html <&>"}},
        json{{"utf8", "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8"}},
        json{{"invalid", std::string("a\xFF" "b\xC3" "c\xE2\x82" "d\xF0\x9F\x98")}},
        json{{"numbers", json::array({0, -1, 9223372036854775807LL, 18446744073709551615ULL, 2.5, 100.0, -0.0})}},
        json{{"nested", json{{"deep", json::array({json::array({json::object()})})}}}},
    };
}

// Each sample must match the library byte for byte in both compact form and two-space indentation.
TEST(JSONWriterTest, WritesWhatTheLibraryWritesCompactAndPretty) {
    for (const json& value : sampleValues()) {
        SCOPED_TRACE(libraryText(value, -1));
        EXPECT_EQ(JSONWriter::dump(value), libraryText(value, -1));
        EXPECT_EQ(JSONWriter::dump(value, {.indent = 2}), libraryText(value, 2));
    }
}

// The escapes apply in keys as well as values, for example "a/b", and the number 1 is written
// unchanged.
TEST(JSONWriterTest, OptionalEscapesApplyInsideStringsAndKeysOnly) {
    const json value = {{"a/b", "<p>&</p>"}, {"n", 1}};
    EXPECT_EQ(JSONWriter::dump(value, {.escapeSlash = true}), R"({"a\/b":"<p>&<\/p>","n":1})");
    EXPECT_EQ(JSONWriter::dump(value, {.escapeHTML = true}),
              R"({"a/b":"\u003cp\u003e\u0026\u003c/p\u003e","n":1})");
    // A string with invalid bytes takes the same escapes after the library's replacement.
    std::string out;
    // The four input bytes are "<", an invalid byte, "/" and a backslash. They must become an
    // escaped "<", the replacement character, an escaped "/" and a doubled backslash, in that
    // order.
    JSONWriter::appendString(out, std::string("<\xFF/\\", 4), {.escapeSlash = true, .escapeHTML = true});
    EXPECT_EQ(out, "\"\\u003c\xEF\xBF\xBD\\/\\\\\"");
}

// Runs of 0 to 8 x's put the quote, slash, "<" and newline at every offset modulo 9. The result is
// compared with the library's default dump.
TEST(JSONWriterTest, LongStringsKeepEveryEscapeAcrossWordBoundaries) {
    std::string text;
    for (int i = 0; i < 64; ++i)
        text += std::string(static_cast<std::size_t>(i % 9), 'x') + "\"/<\n";
    std::string out;
    JSONWriter::appendString(out, text);
    EXPECT_EQ(out, json(text).dump());
}

struct NumberRow {
    double value;
    const char* text;
};

// Values with an exact integer value are written without a fraction, including 2^53 - 1 and 2^53.
// -0.0 is written "0", large magnitudes use an exponent, and other values get the shortest text
// that reads back to the same double, such as 17 significant digits for 100/6.
TEST(JSONWriterTest, NumbersTakeIntegerFormWhenExactElseShortestRoundTrip) {
    const NumberRow rows[] = {
        {30.0, "30"},
        {-0.0, "0"},
        {2.5, "2.5"},
        {1e300, "1e+300"},
        {100.0 / 6.0, "16.666666666666668"},
        {9007199254740991.0, "9007199254740991"},
        {9007199254740992.0, "9007199254740992"},
        {-12.0, "-12"},
        {0.1, "0.1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::string out;
        JSONWriter::appendNumber(out, row.value);
        EXPECT_EQ(out, row.text);
    }
}

} // namespace
} // namespace postlark
