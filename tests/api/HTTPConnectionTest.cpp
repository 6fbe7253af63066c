// HTTPConnectionTest.cpp - one HTTP API connection on a real listener: deadlines, cap, stop, 100-continue.
#include "api/HTTPAPISession.hpp"
#include "platform/TCPListener.hpp"
#include "support/TestTCPClient.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace postlark {
namespace {

using namespace std::chrono_literals;
using postlark::testing::TestTCPClient;

/// Echoes the request body; "/wait" instead sleeps for an hour unless cancelled, reporting when it
/// began and when it ended.
class EchoDispatcher : public APIDispatcher {
public:
    // Requests other than "/wait" get their body back with status 200.
    asio::awaitable<APIResponse> dispatch(APIRequest request) const override {
        if (request.path != "/wait")
            co_return APIResponse::text(request.body, 200);
        // Set before sleeping, so the test knows the request reached the dispatcher. A promise can
        // be set only once, so each fixture can serve only one "/wait".
        waitBegan->set_value();
        asio::steady_timer sleep(co_await asio::this_coro::executor, 1h);
        // Any error from the timer, including its cancellation, is swallowed, so waitEnded is
        // still set and the test sees the wait end.
        try {
            co_await sleep.async_wait(asio::use_awaitable);
        } catch (...) {
        }
        waitEnded->set_value();
        co_return APIResponse::text("woke", 200);
    }

    // Held through shared_ptr, so the const dispatch can still set the promises: only the pointer
    // is const, not the promise.
    std::shared_ptr<std::promise<void>> waitBegan = std::make_shared<std::promise<void>>();
    std::shared_ptr<std::promise<void>> waitEnded = std::make_shared<std::promise<void>>();
};

class HTTPConnection : public ::testing::Test {
protected:
    void start(HTTPAPISession::Timeouts timeouts, std::size_t maxConnections = 100,
               std::optional<std::string> token = std::nullopt) {
        // Port 0 lets the system pick a free port. The prepared 503 head is what a connection over
        // maxConnections receives, as the cap test shows.
        TCPListener::Settings settings{
            "HTTP API", "127.0.0.1",    0,
            1,          maxConnections, HTTPAPISession::responseHead(APIResponse::text("", 503), false)};
        // Each accepted socket gets its own session, sharing one dispatcher and building a policy
        // from the captured token.
        auto factory = [dispatcher = dispatcher_, timeouts, token](TCPListener::Socket socket) {
            return std::make_shared<HTTPAPISession>(std::move(socket), dispatcher, APIAccessPolicy{token},
                                                    timeouts);
        };
        listener_ = std::make_unique<TCPListener>(settings, factory);
        listener_->start();
        // Read after start, since only then is the chosen port known.
        port_ = listener_->port();
    }

    std::string request(const std::string& target, const std::string& extra = "",
                        const std::string& body = "") {
        // The loopback Host passes the host rule when no token is set, and Content-Length always
        // matches the body.
        return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    /// Reads up to the end of the next response head.
    static std::string readHead(TestTCPClient& client) {
        // If fill stops delivering data before the blank line, whatever arrived is returned, so
        // the caller's find fails instead of hanging.
        std::size_t end;
        while ((end = client.buffered().find("\r\n\r\n")) == std::string::npos)
            if (!client.fill())
                return client.buffered();
        // Consumes the head and its closing CRLFCRLF, leaving any body in the buffer for read.
        return client.read(end + 4);
    }

    std::shared_ptr<EchoDispatcher> dispatcher_ = std::make_shared<EchoDispatcher>();
    std::unique_ptr<TCPListener> listener_;
    std::uint16_t port_ = 0;
};

struct TrickleCase {
    const char* name;
    HTTPAPISession::Timeouts timeouts;
    const char* opening; // sent at once; then one byte at a time, each well inside the idle limit
    int maxBytes;        // fewer than would complete the request
};

class HTTPTrickle : public HTTPConnection, public ::testing::WithParamInterface<TrickleCase> {};

// Bytes go out 25 ms apart, far inside the 60 s idle limit. In the Head row, 400 bytes take about
// 10 s, against a 300 ms head limit. In the Body row, 99 of 100 bytes arrive at about 40 bytes a
// second, below the 1024 minimum once the 300 ms grace ends.
TEST_P(HTTPTrickle, IsCutByItsOwnLimitNotTheIdleOne) {
    const TrickleCase& row = GetParam();
    start(row.timeouts);
    TestTCPClient client(port_, 20);
    ASSERT_TRUE(client.trySend(row.opening));
    bool cut = false;
    for (int i = 0; i < row.maxBytes && !cut; ++i) {
        std::this_thread::sleep_for(25ms);
        // A failed send means the server has already closed the connection.
        cut = !client.trySend("x");
    }
    // The cut may show up as a failed send, or as a close noticed only afterward.
    EXPECT_TRUE(cut || client.peerClosed());
    EXPECT_TRUE(client.buffered().empty()) << "nothing is answered to a cut request";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HTTPTrickle,
    ::testing::Values(TrickleCase{"Head", {.idle = 60s, .head = 300ms}, "GET / HTTP/1.1\r\nX-Slow: ", 400},
                      TrickleCase{"Body",
                                  {.idle = 60s, .head = 30s, .bodyGrace = 300ms, .minBodyRate = 1024},
                                  "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n",
                                  99}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HTTPConnection, ABodyAtTheMinimumRateIsRead) {
    start({.idle = 60s, .head = 30s, .bodyGrace = 200ms, .minBodyRate = 100});
    TestTCPClient client(port_, 20);
    const std::string body(40, 'x');
    ASSERT_TRUE(client.trySend("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 40\r\n\r\n"));
    // Ten bytes every 50 ms: 200 bytes a second, above the minimum, for longer than the grace.
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(client.trySend(body.substr(0, 10)));
    }
    // The four sends span about 200 ms, which is the whole grace.
    EXPECT_NE(readHead(client).find("HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_EQ(client.read(40), body);
}

TEST_F(HTTPConnection, AKeptAliveConnectionLeftIdleIsClosed) {
    // The head limit is 30 s, so only the 300 ms idle limit can close this kept-alive connection
    // after its answer.
    start({.idle = 300ms, .head = 30s});
    TestTCPClient client(port_, 20);
    ASSERT_TRUE(client.trySend(request("/echo", "", "hi")));
    EXPECT_NE(readHead(client).find("HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_EQ(client.read(2), "hi");
    EXPECT_TRUE(client.peerClosed());
}

TEST_F(HTTPConnection, StopCancelsAPendingWaitAtOnce) {
    start({.idle = 60s, .head = 30s});
    TestTCPClient client(port_, 20);
    ASSERT_TRUE(client.trySend(request("/wait")));
    // Stopping only after the dispatcher is asleep makes stop hit a pending wait, not a request
    // still being parsed.
    dispatcher_->waitBegan->get_future().wait();
    listener_->stop();
    EXPECT_TRUE(client.peerClosed());
    // Without the cancellation the wait would sleep its hour out on the pool.
    EXPECT_EQ(dispatcher_->waitEnded->get_future().wait_for(60s), std::future_status::ready);
}

TEST_F(HTTPConnection, AConnectionOverTheCapGets503AndIsClosed) {
    // With a cap of 1, the first connection stays open after its answer, so the second is over the
    // cap.
    start({.idle = 60s, .head = 30s}, 1);
    TestTCPClient first(port_, 20);
    ASSERT_TRUE(first.trySend(request("/echo", "", "a")));
    EXPECT_NE(readHead(first).find("200 OK"), std::string::npos);
    TestTCPClient second(port_, 20);
    EXPECT_NE(readHead(second).find("HTTP/1.1 503 Service Unavailable"), std::string::npos);
    // Drains anything after the head, so peerClosed can see the end of the stream.
    second.read(second.buffered().size());
    EXPECT_TRUE(second.peerClosed());
}

struct ContinueCase {
    std::string name;
    std::optional<std::string> token;
    std::string extraFields;
    std::string contentLength;
    /// The first answer, heard before any body byte is sent.
    std::string firstStatusLine;
};

void PrintTo(const ContinueCase& row, std::ostream* out) {
    *out << row.name;
}

class HTTPContinue : public HTTPConnection, public ::testing::WithParamInterface<ContinueCase> {};

// Sending "Expect: 100-continue" makes the server answer the head before any body byte. It replies
// 100 Continue when admitted; otherwise it sends a final refusal, 413 over the body cap or 401
// without the token. Only after 100 Continue is the body sent and echoed.
TEST_P(HTTPContinue, TheHeadIsAnsweredBeforeTheBodyIsSent) {
    const auto& row = GetParam();
    start({.idle = 60s, .head = 30s}, 100, row.token);
    TestTCPClient client(port_, 20);
    ASSERT_TRUE(client.trySend("PUT /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\n" +
                               row.extraFields + "Content-Length: " + row.contentLength + "\r\n\r\n"));
    // Only the start of the status line is compared, so the refusal reason texts are not pinned.
    EXPECT_EQ(readHead(client).substr(0, row.firstStatusLine.size()), row.firstStatusLine);
    if (row.firstStatusLine != "HTTP/1.1 100 Continue")
        return;
    ASSERT_TRUE(client.trySend("hello"));
    EXPECT_NE(readHead(client).find("HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_EQ(client.read(5), "hello");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HTTPContinue,
    ::testing::Values(ContinueCase{"Admitted", std::nullopt, "", "5", "HTTP/1.1 100 Continue"},
                      ContinueCase{"AdmittedWithToken", "t0k", "Authorization: Bearer t0k\r\n", "5",
                                   "HTTP/1.1 100 Continue"},
                      ContinueCase{"OverTheBodyCap", std::nullopt, "", "999999999999", "HTTP/1.1 413"},
                      ContinueCase{"WithoutTheToken", "t0k", "", "5", "HTTP/1.1 401"}),
    [](const ::testing::TestParamInfo<ContinueCase>& info) { return info.param.name; });

} // namespace
} // namespace postlark
