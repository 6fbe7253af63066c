// HTTPFramingTest.cpp - keep-alive, pipelining, HEAD, chunked bodies and refused input on real sockets.
#include "HTTPServerFixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace postlark::testing {
namespace {

// The exact /api/v1/status answer for the fixture's empty store: no mailboxes or messages, with
// running, smtpPort and version coming from the hooks and configuration the fixture sets.
const std::string statusBody =
    R"({"mailboxes":0,"messages":0,"running":true,"smtpPort":2525,"version":"9.9"})";

class HTTPFraming : public HTTPServerFixture {
protected:
    void SetUp() override {
        HTTPServerFixture::SetUp();
        startServer();
    }
};

TEST_F(HTTPFraming, PipelinedRequestsAreAnsweredInOrderOnOneConnection) {
    HTTPTestConnection connection(port);
    // A slow route first: its answer must still come before the quick ones behind it.
    std::string chunked =
        "POST /api/v1/mailboxes HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5\r\nhello\r\n0\r\n\r\n";
    // All four requests go out in one write, so the server sees them pipelined. The chunked POST
    // carries one 5-byte chunk ("hello") and the zero chunk; the server has to consume exactly
    // that much for the following GET to parse as a request of its own.
    ASSERT_TRUE(connection.send(httpRequest("GET", "/api/v1/mailboxes/x/messages", port) + chunked +
                                httpRequest("GET", "/api/v1/status", port) +
                                httpRequest("GET", "/nope", port)));
    std::vector<std::pair<int, std::string>> expected = {
        {404, R"({"error":"Mailbox not found"})"},
        {405, R"({"error":"Method not allowed"})"},
        {200, statusBody},
        {404, R"({"error":"Unknown route"})"},
    };
    // Answers are read strictly in request order, and every one must keep the connection alive
    // because none of the requests asked for close.
    for (const auto& [status, body] : expected) {
        auto response = connection.read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, status);
        EXPECT_EQ(response->body, body);
        EXPECT_EQ(response->header("Connection"), "keep-alive");
    }
    // Still open for more.
    ASSERT_TRUE(connection.send(httpRequest("GET", "/api/v1/status", port)));
    // value() throws when no answer arrives, which fails the test.
    EXPECT_EQ(connection.read().value().body, statusBody);
}

TEST_F(HTTPFraming, HeadAnswerHasTheLengthButNoBody) {
    HTTPTestConnection connection(port);
    ASSERT_TRUE(connection.send(httpRequest("HEAD", "/api/v1/status", port) +
                                httpRequest("GET", "/api/v1/status", port)));
    // read(true) stops after the head. 30 is the length of {"error":"Method not allowed"}: 1 for
    // the brace, 7 for "error", 1 for the colon, 20 for the quoted message and 1 for the closing
    // brace.
    auto head = connection.read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->statusLine, "HTTP/1.1 405 Method Not Allowed");
    EXPECT_EQ(head->header("Content-Length"), "30");
    // Had body bytes followed the HEAD answer, this read would see them instead of a status line.
    auto next = connection.read();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(next->body, statusBody);
}

TEST_F(HTTPFraming, ConnectionCloseAndHTTP10CloseAfterTheAnswer) {
    // The first wire is HTTP/1.1 with an explicit Connection: close. The second is a bare HTTP/1.0
    // request with no Host and no Connection field. Both must be answered and then closed by the
    // server.
    for (std::string wire : {httpRequest("GET", "/api/v1/status", port, {}, {}, "close"),
                             std::string("GET /api/v1/status HTTP/1.0\r\n\r\n")}) {
        SCOPED_TRACE(wire);
        HTTPTestConnection connection(port);
        ASSERT_TRUE(connection.send(wire));
        auto response = connection.read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->header("Connection"), "close");
        EXPECT_EQ(response->body, statusBody);
        EXPECT_TRUE(connection.peerClosed());
    }
    // HTTP/1.0 that asks for keep-alive gets keep-alive back instead of a close.
    HTTPTestConnection kept(port);
    ASSERT_TRUE(kept.send("GET /api/v1/status HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
    EXPECT_EQ(kept.read().value().header("Connection"), "keep-alive");
}

// One refused input: a trace name, the raw bytes to send, and the exact status line and body
// expected in reply.
struct RefusedCase {
    const char* name;
    std::string wire;
    std::string statusLine;
    std::string body;
};

TEST_F(HTTPFraming, RefusedInputIsAnsweredThenClosed) {
    // The 400 rows expect an empty body. The 70 KiB field value pushes the head past a 64 KiB
    // limit. 134217729 is 128 × 1048576 + 1, one byte over the body cap; only the declared length
    // is sent.
    const RefusedCase rows[] = {
        {"garbage", "HELLO THERE\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
        {"bad chunk size", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         "HTTP/1.1 400 Bad Request", ""},
        {"bad content length", "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", "HTTP/1.1 400 Bad Request",
         ""},
        {"line break in header value", "GET / HTTP/1.1\r\nX: a\rb\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
        {"head over 64 KiB", "GET / HTTP/1.1\r\nX-Fill: " + std::string(70 * 1024, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large", "Request header fields too large"},
        {"declared body over 128 MiB", "POST /api/v1/status HTTP/1.1\r\nContent-Length: 134217729\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large", "Request body too large"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HTTPTestConnection connection(port);
        // The send result is not asserted; only the answer and the close that follows it are
        // checked.
        connection.send(row.wire);
        auto response = connection.read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->statusLine, row.statusLine);
        EXPECT_EQ(response->body, row.body);
        EXPECT_EQ(response->header("Connection"), "close");
        EXPECT_TRUE(connection.peerClosed());
    }
}

TEST_F(HTTPFraming, BodyExactlyAtTheCapIsAccepted) {
    // 128 MiB in one request: the largest body the listener takes.
    HTTPTestConnection connection(port);
    // 134217728 is 128 × 2^20 bytes. It is sent as 128 one-MiB blocks after the head.
    std::string head = "POST /api/v1/status HTTP/1.1\r\nContent-Length: 134217728\r\n\r\n";
    ASSERT_TRUE(connection.send(head));
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(connection.send(block));
    auto response = connection.read();
    ASSERT_TRUE(response);
    // 405 here means the full body was accepted and the request reached routing, where POST on
    // status is not allowed.
    EXPECT_EQ(response->status, 405);
}

TEST_F(HTTPFraming, ChunkedBodyGrowingPastTheCapIsRefused) {
    HTTPTestConnection connection(port);
    ASSERT_TRUE(connection.send("POST /api/v1/status HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"));
    std::string chunk = "100000\r\n" + std::string(1 << 20, 'x') + "\r\n";
    for (int i = 0; i <= 128; ++i)
        if (!connection.send(chunk))
            break; // the server may stop reading once it has refused
    // The 413 must arrive even though the chunked body was never finished.
    auto response = connection.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusLine, "HTTP/1.1 413 Payload Too Large");
    EXPECT_EQ(response->body, "Request body too large");
}

} // namespace
} // namespace postlark::testing
