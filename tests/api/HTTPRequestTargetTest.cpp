// HTTPRequestTargetTest.cpp - target splitting, header map, router components and the response head.
#include "api/APIRequest.hpp"
#include "api/HTTPAPISession.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace postlark {
namespace {

// Checks the pure helpers behind the HTTP API: splitting a request target into a decoded path and
// query map, folding header names to lower case, cutting a path into router components, and
// writing the response head. Target splitting is table-driven. Each TargetCase row gives an input
// target and the path and query that APIRequest::splitTarget must return. The row's name becomes
// the test name. The remaining tests call one static helper each and compare the whole result.
struct TargetCase {
    std::string name;
    std::string target;
    std::string path;
    APIRequest::Query query;
};

// Lets gtest print a failing row by its name and raw target instead of a byte dump of the struct.
void PrintTo(const TargetCase& row, std::ostream* os) {
    *os << row.name << " (" << row.target << ")";
}

class SplitTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(SplitTarget, DecodesPathAndQueryItems) {
    const auto& row = GetParam();
    // splitTarget returns the path and the query as a pair, unpacked here and compared whole
    // against the row.
    auto [path, query] = APIRequest::splitTarget(row.target);
    EXPECT_EQ(path, row.path);
    EXPECT_EQ(query, row.query);
}

// The name generator uses each row's name, so names must stay unique and be valid identifiers.
// Traced example, LaterItemWins: "q=a+b" is followed by "q=c%20d", so q ends as "c d". The bare
// "flag" with no "=" maps to "". The ...KeptWhole rows show that a bad escape, raw non-ASCII or a
// quote anywhere gives back the whole target as the path with an empty query.
INSTANTIATE_TEST_SUITE_P(
    Targets, SplitTarget,
    testing::Values(
        TargetCase{"Plain", "/api/v1/status", "/api/v1/status", {}},
        TargetCase{"LaterItemWins", "/x?q=a+b&q=c%20d&flag", "/x", {{"q", "c d"}, {"flag", ""}}},
        TargetCase{"PlusIsSpace", "/x?q=a+b", "/x", {{"q", "a b"}}},
        TargetCase{"EscapedPlusIsPlus", "/x?q=a%2Bb", "/x", {{"q", "a+b"}}},
        TargetCase{"LonePlus", "/x?q=+&r=%2B", "/x", {{"q", " "}, {"r", "+"}}},
        TargetCase{"PlusInName", "/x?a+b=1", "/x", {{"a b", "1"}}},
        TargetCase{"PlusInPathStays", "/a+b?q=1", "/a+b", {{"q", "1"}}},
        TargetCase{
            "EncodedSlashDecoded", "/api/v1/mailboxes/a%2Fb/messages", "/api/v1/mailboxes/a/b/messages", {}},
        TargetCase{"NamesKeepCase", "/x?Search=Hi&a%3Db=c", "/x", {{"Search", "Hi"}, {"a=b", "c"}}},
        TargetCase{"FragmentDropped", "/x#frag?no", "/x", {}},
        TargetCase{"AbsoluteForm",
                   "http://localhost:8025/api/v1/status?limit=2",
                   "/api/v1/status",
                   {{"limit", "2"}}},
        TargetCase{"MalformedEscapeKeptWhole", "/x%zz?q=1", "/x%zz?q=1", {}},
        TargetCase{"TruncatedEscapeKeptWhole", "/x?q=%4", "/x?q=%4", {}},
        TargetCase{"NonASCIIKeptWhole", "/caf\xc3\xa9?q=1", "/caf\xc3\xa9?q=1", {}},
        TargetCase{"QuoteKeptWhole", "/x?q=\"a\"", "/x?q=\"a\"", {}},
        TargetCase{"EncodedUTF8Decoded", "/mailboxes/caf%C3%A9", "/mailboxes/caf\xc3\xa9", {}}),
    [](const testing::TestParamInfo<TargetCase>& info) { return info.param.name; });

TEST(LowercasedHeaders, LastFieldOfEqualNamesWins) {
    // "X-Token" and "x-token" fold to the same key, and the later field's value "2" replaces the
    // earlier "1".
    auto headers = APIRequest::lowercasedHeaders({{"X-Token", "1"}, {"Host", "h"}, {"x-token", "2"}});
    EXPECT_EQ(headers, (APIRequest::Headers{{"x-token", "2"}, {"host", "h"}}));
}

TEST(RouterComponents, DropsEmptyPiecesAndTheAPIPrefix) {
    using V = std::vector<std::string>;
    // Both the bare prefix and the prefix with a trailing slash give no components. Empty pieces
    // from "//" or a final "/" are dropped, not kept as "".
    EXPECT_EQ(APIRequest::apiComponents("/api/v1"), V{});
    EXPECT_EQ(APIRequest::apiComponents("/api/v1/"), V{});
    EXPECT_EQ(APIRequest::apiComponents("/api/v1//status"), V{"status"});
    EXPECT_EQ(APIRequest::apiComponents("/api/v1/messages/x/"), (V{"messages", "x"}));
}

TEST(ResponseHead, WritesFramingHeadersFirstAndDropsInjectedLines) {
    // The body {"error":"x"} is 13 bytes, which is the Content-Length expected below.
    APIResponse response{404, "application/json", R"({"error":"x"})", {}};
    response.headers["X-Good"] = "yes";
    response.headers["X-Bad"] = "a\r\nSet-Cookie: stolen=1";
    response.headers["X-Bad\nName"] = "v";
    // The framing headers come first: status line, Content-Type, Content-Length and Connection,
    // with true giving keep-alive. Then come the extra headers. X-Bad has CR/LF in its value and
    // the other has LF in its name, so both are left out whole, not just trimmed.
    EXPECT_EQ(HTTPAPISession::responseHead(response, true),
              "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: 13\r\n"
              "Connection: keep-alive\r\nX-Good: yes\r\n\r\n");
    // APIResponse::text gives text/plain, and an empty body still writes Content-Length: 0.
    // Passing false gives Connection: close.
    EXPECT_EQ(
        HTTPAPISession::responseHead(APIResponse::text("", 200), false),
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST(ResponseHead, ServerErrorBodyIsTheFixedJSON) {
    auto error = APIResponse::serverError();
    EXPECT_EQ(error.status, 500);
    EXPECT_EQ(error.body, R"({"error":"Internal server error"})");
    // 33 is the byte length of the fixed JSON above, pinned so any change to the text shows up
    // here.
    EXPECT_EQ(error.body.size(), 33u);
}

} // namespace
} // namespace postlark
