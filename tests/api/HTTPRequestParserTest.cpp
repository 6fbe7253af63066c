// HTTPRequestParserTest.cpp - request framing: pipelining, chunked bodies, keep-alive, caps, bad input.
#include "api/HTTPRequestParser.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

using Error = HTTPRequestParser::Error;

/// Feeds `wire` in pieces of `step` bytes; collects the requests and the first error.
struct Parsed {
    std::vector<HTTPRequest> requests;
    Error error = Error::none;
};

// feed may stop after a request without taking the whole piece, so the inner loop feeds the rest
// again. offset advances only by what was consumed. The first error ends the run, keeping the
// requests completed before it.
Parsed parseAll(HTTPRequestParser& parser, const std::string& wire, std::size_t step) {
    Parsed out;
    for (std::size_t offset = 0; offset < wire.size();) {
        // substr stops at the end, so the last piece may be shorter than step.
        std::string_view piece = std::string_view(wire).substr(offset, step);
        while (!piece.empty()) {
            auto result = parser.feed(piece);
            if (result.error != Error::none) {
                out.error = result.error;
                return out;
            }
            piece.remove_prefix(result.consumed);
            offset += result.consumed;
            if (result.request)
                out.requests.push_back(std::move(*result.request));
        }
    }
    return out;
}

// targets, bodies and keepAlive run in parallel, one entry per complete request. error is the
// first error after them.
struct FramingCase {
    std::string name;
    std::string wire;
    std::vector<std::string> targets; // one per complete request
    std::vector<std::string> bodies;
    std::vector<bool> keepAlive;
    Error error;
};

void PrintTo(const FramingCase& row, std::ostream* os) {
    *os << row.name;
}

class RequestFramingTable : public testing::TestWithParam<FramingCase> {};

TEST_P(RequestFramingTable, SplitsRequestsTheSameWayWhateverTheReadSizes) {
    const auto& row = GetParam();
    // Steps of 1 byte, 7 bytes and the whole wire must give the same result, so the parser must
    // carry partial state across feeds.
    for (std::size_t step : {std::size_t(1), std::size_t(7), row.wire.size()}) {
        SCOPED_TRACE("step " + std::to_string(step));
        // The head cap is 256 bytes and the body cap is 64. For example, 40 fields of "A: b\r\n"
        // make 240 bytes, plus the 16-byte request line and the final CRLF: 258, which is over
        // 256.
        HTTPRequestParser parser(256, 64);
        auto parsed = parseAll(parser, row.wire, step);
        EXPECT_EQ(parsed.error, row.error);
        ASSERT_EQ(parsed.requests.size(), row.targets.size());
        for (std::size_t i = 0; i < row.targets.size(); ++i) {
            EXPECT_EQ(parsed.requests[i].target, row.targets[i]);
            EXPECT_EQ(parsed.requests[i].body, row.bodies[i]);
            EXPECT_EQ(parsed.requests[i].keepAlive, row.keepAlive[i]);
        }
    }
}

// Rows: HTTP/1.1 keeps the connection alive by default, HTTP/1.0 only with keep-alive, and "close"
// or Upgrade end it. Chunk extensions are skipped. Content-Length together with chunked is
// malformed. A declared length of 65 is refused before any body arrives. Chunks of 64 and 1 bytes
// total 65, which is over the cap. Exactly 64 bytes passes. Garbage after a valid request still
// yields that request.
INSTANTIATE_TEST_SUITE_P(
    Wire, RequestFramingTable,
    testing::Values(
        FramingCase{"Pipelined",
                    "GET /a HTTP/1.1\r\nHost: x\r\n\r\nPOST /b HTTP/1.1\r\nContent-Length: 3\r\n\r\nxyzGET "
                    "/c HTTP/1.1\r\n\r\n",
                    {"/a", "/b", "/c"},
                    {"", "xyz", ""},
                    {true, true, true},
                    Error::none},
        FramingCase{
            "Chunked",
            "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\n\r\n",
            {"/c"},
            {"abcde"},
            {true},
            Error::none},
        FramingCase{"ConnectionClose",
                    "GET / HTTP/1.1\r\nConnection: close\r\n\r\n",
                    {"/"},
                    {""},
                    {false},
                    Error::none},
        FramingCase{"HTTP10WithoutKeepAlive", "GET / HTTP/1.0\r\n\r\n", {"/"}, {""}, {false}, Error::none},
        FramingCase{"HTTP10WithKeepAlive",
                    "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
                    {"/"},
                    {""},
                    {true},
                    Error::none},
        FramingCase{"UpgradeClosesAfterAnswer",
                    "GET / HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n",
                    {"/"},
                    {""},
                    {false},
                    Error::none},
        FramingCase{"GarbageAfterValidRequest",
                    "GET /a HTTP/1.1\r\n\r\nNOT HTTP AT ALL\r\n\r\n",
                    {"/a"},
                    {""},
                    {true},
                    Error::malformed},
        FramingCase{"UnknownMethod", "BREW /pot HTTP/1.1\r\n\r\n", {}, {}, {}, Error::malformed},
        FramingCase{"BadChunkSize",
                    "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
                    {},
                    {},
                    {},
                    Error::malformed},
        FramingCase{"LengthAndChunkedTogether",
                    "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
                    {},
                    {},
                    {},
                    Error::malformed},
        FramingCase{"HeadOverCap",
                    "GET / HTTP/1.1\r\nX-Long: " + std::string(300, 'a') + "\r\n\r\n",
                    {},
                    {},
                    {},
                    Error::headTooLarge},
        FramingCase{"ManySmallHeadersOverCap",
                    "GET / HTTP/1.1\r\n" +
                        [] {
                            std::string fields;
                            for (int i = 0; i < 40; ++i)
                                fields += "A: b\r\n";
                            return fields;
                        }() +
                        "\r\n",
                    {},
                    {},
                    {},
                    Error::headTooLarge},
        FramingCase{"DeclaredBodyOverCap",
                    "POST / HTTP/1.1\r\nContent-Length: 65\r\n\r\n",
                    {},
                    {},
                    {},
                    Error::bodyTooLarge},
        FramingCase{"ChunkedBodyOverCap",
                    "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + std::string(64, 'x') +
                        "\r\n1\r\ny\r\n0\r\n\r\n",
                    {},
                    {},
                    {},
                    Error::bodyTooLarge},
        FramingCase{"BodyExactlyAtCap",
                    "POST / HTTP/1.1\r\nContent-Length: 64\r\n\r\n" + std::string(64, 'x'),
                    {"/"},
                    {std::string(64, 'x')},
                    {true},
                    Error::none}),
    [](const testing::TestParamInfo<FramingCase>& info) { return info.param.name; });

TEST(RequestFraming, KeepsFieldsInArrivalOrderWithTheirSpelling) {
    // The default parser, with its own caps, reading 3 bytes at a time.
    HTTPRequestParser parser;
    auto parsed = parseAll(parser, "DELETE /x?y HTTP/1.1\r\nX-Token: 1\r\nEmpty:\r\nx-token: 2\r\n\r\n", 3);
    ASSERT_EQ(parsed.requests.size(), 1u);
    const auto& request = parsed.requests[0];
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.target, "/x?y");
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // Fields stay a list in arrival order with their original spelling. Names that differ only in
    // case stay separate entries, and an empty value is kept.
    EXPECT_EQ(request.fields, (Fields{{"X-Token", "1"}, {"Empty", ""}, {"x-token", "2"}}));
}

TEST(RequestFraming, StopsRightAfterEachRequest) {
    HTTPRequestParser parser;
    std::string wire = "GET /1 HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\n\r\n";
    // One feed of two requests stops after the first: "GET /1 HTTP/1.1\r\n\r\n" is 19 bytes, half
    // of the 38-byte wire.
    auto first = parser.feed(wire);
    ASSERT_TRUE(first.request);
    EXPECT_EQ(first.consumed, wire.size() / 2);
    // The rest is fed again to get the second request.
    auto second = parser.feed(std::string_view(wire).substr(first.consumed));
    ASSERT_TRUE(second.request);
    EXPECT_EQ(second.request->target, "/2");
}

} // namespace
} // namespace postlark
