// CorvaneWritersTest.cpp - the compatibility JSON writers, paging, route resolution and stored paths.
#include "compat/CorvaneJSON.hpp"
#include "compat/CorvanePageBounds.hpp"
#include "compat/CorvaneRoutes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <string>

namespace postlark {
namespace {

using json = nlohmann::json;

// The largest int64. The paging table expects it back for a start of exactly this value, and for a
// limit of zero, of minus zero or of this value itself.
constexpr auto unlimited = std::numeric_limits<std::int64_t>::max();

TEST(CorvaneWriters, JSONResponseEscapesHTMLCharactersButNotSlashes) {
    auto response = CorvaneJSON::response(json{{"Subject", "<b>&</b> a/b"}, {"A", 1}});
    EXPECT_EQ(
        response,
        (APIResponse{
            200, "application/json", R"({"A":1,"Subject":"\u003cb\u003e\u0026\u003c/b\u003e a/b"})", {}}));
}

// checksResponse escapes the other way round: / becomes \/ while <, > and & stay raw, so the two
// writers give different bodies for the same value.
TEST(CorvaneWriters, ChecksResponseEscapesSlashesButNotHTMLCharacters) {
    auto response = CorvaneJSON::checksResponse(json{{"Subject", "<b>&</b> a/b"}});
    EXPECT_EQ(response, (APIResponse{200, "application/json", R"({"Subject":"<b>&<\/b> a\/b"})", {}}));
}

// The literal is split so the hex escape \xFF does not swallow the following "b" as another hex
// digit. A lone 0xFF is not valid UTF-8, and the writer replaces it with the three-byte
// replacement character instead of failing.
TEST(CorvaneWriters, InvalidUTF8BecomesReplacementCharacter) {
    auto response = CorvaneJSON::response(json{{"Text", std::string("a\xFF"
                                                                    "b")}});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "{\"Text\":\"a\xEF\xBF\xBD"
                             "b\"}");
}

// Each row pairs a double with the exact text both writers must print for it.
TEST(CorvaneWriters, SharesAreShortestRoundTripAndIntegralOnesHaveNoFraction) {
    struct Row {
        double share;
        std::string text;
    };
    for (const Row& row : std::vector<Row>{
             {100.0 / 6.0, "16.666666666666668"}, {100.0, "100"}, {0.0, "0"}, {-0.0, "0"}, {2.5, "2.5"}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(CorvaneJSON::response(json{{"Share", row.share}}).body, R"({"Share":)" + row.text + "}");
        // The same number format holds in checksResponse, checked through a top-level array
        // instead of an object member.
        EXPECT_EQ(CorvaneJSON::checksResponse(json::array({row.share})).body, "[" + row.text + "]");
    }
}

// NaN and infinity have no JSON spelling. Either writer then returns a plain-text 500 instead of a
// partial body, even when the bad number is nested in an object or follows a valid array element.
TEST(CorvaneWriters, NumbersJSONCannotCarryFailTheEncoding) {
    const APIResponse failure{500, "text/plain", "failed to encode response", {}};
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(CorvaneJSON::response(json{{"Nested", json{{"Share", bad}}}}), failure);
        EXPECT_EQ(CorvaneJSON::checksResponse(json::array({1, bad})), failure);
    }
}

// error wraps the message as {"Error": message} with response-style escaping (< and > escaped, /
// kept) and passes through whatever status the caller gives.
TEST(CorvaneWriters, JSONErrorKeepsTheCallersStatus) {
    EXPECT_EQ(CorvaneJSON::error("bad <address> a/b", 400),
              (APIResponse{400, "application/json", R"({"Error":"bad \u003caddress\u003e a/b"})", {}}));
    // An empty message still produces an Error member rather than an empty object.
    EXPECT_EQ(CorvaneJSON::error("", 500).body, R"({"Error":""})");
}

// MARK: - Paging

struct PageCase {
    std::string name;
    // Keys are matched case-sensitively: in the "Both" row the extra "Limit" key is ignored.
    std::map<std::string, std::string> query;
    CorvanePageBounds expected;
};

// Lets gtest label a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const PageCase& row, std::ostream* os) {
    *os << row.name;
}

class PageBoundsTable : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageBoundsTable, ReadsStartAndLimit) {
    // read falls back to start 0 and limit 50 for each parameter it cannot use.
    EXPECT_EQ(CorvanePageBounds::read(GetParam().query), GetParam().expected);
}

// Each value must be plain decimal, optionally with a leading '+', and must fit in int64. Anything
// else falls back to the default for that parameter alone: a sign with no digits, spaces, trailing
// letters, a negative number, twenty digits, or one past the int64 maximum. "-0" as a start gives
// 0; "-0" as a limit counts as zero, and a zero limit means unlimited.
INSTANTIATE_TEST_SUITE_P(
    Table, PageBoundsTable,
    ::testing::Values(PageCase{"NoItems", {}, {0, 50}}, PageCase{"PlusSign", {{"start", "+7"}}, {7, 50}},
                      PageCase{"NegativeStart", {{"start", "-3"}}, {0, 50}},
                      PageCase{"TrailingLetter", {{"start", "7x"}}, {0, 50}},
                      PageCase{"LeadingSpace", {{"start", " 7"}}, {0, 50}},
                      PageCase{"EmptyStart", {{"start", ""}}, {0, 50}},
                      PageCase{"SignOnly", {{"start", "+"}}, {0, 50}},
                      PageCase{"TwentyDigits", {{"start", "12345678901234567890"}}, {0, 50}},
                      PageCase{"MinusZeroStart", {{"start", "-0"}}, {0, 50}},
                      PageCase{"LargestStart", {{"start", "9223372036854775807"}}, {unlimited, 50}},
                      PageCase{"OnePastLargest",
                               {{"start", "9223372036854775808"}, {"limit", "9223372036854775808"}},
                               {0, 50}},
                      PageCase{"ZeroLimitIsUnlimited", {{"limit", "0"}}, {0, unlimited}},
                      PageCase{"MinusZeroLimitIsUnlimited", {{"limit", "-0"}}, {0, unlimited}},
                      PageCase{"LargestLimit", {{"limit", "9223372036854775807"}}, {0, unlimited}},
                      PageCase{"NegativeLimit", {{"limit", "-5"}}, {0, 50}},
                      PageCase{"LetterLimit", {{"limit", "abc"}}, {0, 50}},
                      PageCase{"EmptyLimit", {{"limit", ""}}, {0, 50}},
                      PageCase{"Both", {{"start", "20"}, {"limit", "500"}, {"Limit", "1"}}, {20, 500}}),
    [](const auto& info) { return info.param.name; });

// MARK: - Route resolution

TEST(CorvaneRouteResolution, CapturesPlaceholdersOfTheMatchingRow) {
    using Kind = CorvaneRoutes::Resolution::Kind;
    // Expected kind plus the three placeholder captures, each empty when the row captures nothing.
    struct Row {
        std::string method;
        std::vector<std::string> components;
        Kind kind;
        std::string id, name, partID;
    };
    // Components and methods are compared case-sensitively. message/x/Raw finds no page, while
    // message/x/raw under POST and "get" on info give methodNotAllowed. message/x alone captures
    // only the id, and message/x/part with no part id is pageNotFound. A bare message, tags with
    // two names and an empty path give none.
    for (const Row& row : std::vector<Row>{
             {"GET", {"message", "LATEST", "part", "1.2"}, Kind::route, "LATEST", "", "1.2"},
             {"DELETE", {"tags", "Work Stuff"}, Kind::route, "", "Work Stuff", ""},
             {"GET", {"message", "x"}, Kind::route, "x", "", ""},
             {"GET", {"message", "x", "part"}, Kind::pageNotFound, "", "", ""},
             {"GET", {"message", "x", "Raw"}, Kind::pageNotFound, "", "", ""},
             {"POST", {"message", "x", "raw"}, Kind::methodNotAllowed, "", "", ""},
             {"get", {"info"}, Kind::methodNotAllowed, "", "", ""},
             {"GET", {"message"}, Kind::none, "", "", ""},
             {"GET", {"tags", "a", "b"}, Kind::none, "", "", ""},
             {"GET", {}, Kind::none, "", "", ""},
         }) {
        // The path string is rebuilt only to label the trace; resolve receives the split
        // components.
        std::string path;
        for (const auto& component : row.components)
            path += "/" + component;
        SCOPED_TRACE(row.method + " " + path);
        auto resolution = CorvaneRoutes::resolve(row.method, row.components);
        EXPECT_EQ(resolution.kind, row.kind);
        EXPECT_EQ(resolution.id, row.id);
        EXPECT_EQ(resolution.name, row.name);
        EXPECT_EQ(resolution.partID, row.partID);
        // The route pointer is checked only for matches. The matched row's method must equal the
        // requested one, not merely share its path.
        if (row.kind == Kind::route) {
            ASSERT_NE(resolution.route, nullptr);
            EXPECT_EQ(resolution.route->method, row.method);
        }
    }
}

// The table holds 19 rows, each using one of four methods. A path may repeat under different
// methods, but no path and method pair may appear twice.
TEST(CorvaneRouteResolution, EveryRowHasAKnownMethodAndADistinctShape) {
    const auto& table = CorvaneRoutes::routeTable();
    EXPECT_EQ(table.size(), 19u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_TRUE(table[i].method == "GET" || table[i].method == "PUT" || table[i].method == "POST" ||
                    table[i].method == "DELETE");
        // Streaming both indices names the clashing pair of rows when the check fails.
        for (std::size_t j = i + 1; j < table.size(); ++j)
            EXPECT_FALSE(table[i].path == table[j].path && table[i].method == table[j].method)
                << i << " " << j;
    }
}

} // namespace
} // namespace postlark
