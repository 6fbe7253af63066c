// WaitRouteTest.cpp - the long-poll wait route GET /api/v1/wait over real sockets, and what a
// connection does while an answer is pending: a client that leaves ends its wait, pipelined requests
// wait their turn.
#include "HTTPServerFixture.hpp"
#include "SMTPTestClient.hpp"

#include "agent/JSONValue.hpp"
#include "agent/MCPMessageJSON.hpp"
#include "inbox/InboxBackend.hpp"
#include "platform/MainThread.hpp"
#include "smtp/SMTPServer.hpp"
#include "waiting/MessageArrivalBus.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace postlark::testing {
namespace {

/// The process's thread count as the kernel reports it.
int threadCount() {
    // Reads the Linux proc status file, so the count comes from the kernel rather than from any
    // bookkeeping in the server; if no "Threads:" line is found (for example when the file cannot
    // be opened), the result is -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // An rfind at position 0 is a prefix test; substr(8) drops the eight characters of
        // "Threads:", and stoi skips the tab or spaces that follow it.
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    }
    return -1;
}

/// Polls `done` for up to ten seconds (a broken server fails the test instead of hanging it).
template <class Predicate> bool eventually(Predicate done) {
    // A thousand rounds of 10 ms give the ten seconds; the extra call after the loop gives the
    // predicate one last chance at the deadline.
    for (int i = 0; i < 1000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

/// A wait answer: status 200, JSON, members in sorted order, waited seconds in hundredths.
JSONValue waitReply(const HTTPTestResponse& response) {
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    auto body = JSONValue::read(response.body);
    // On a body that is not a JSON object the failure is recorded and an empty value comes back,
    // so the caller's own expectations fail rather than the helper aborting the test.
    if (!body || !body->asObject()) {
        ADD_FAILURE() << "not a JSON object: " << response.body;
        return JSONValue();
    }
    // The waited time may be encoded as an integer or as a number. A number must survive rounding
    // to two decimals unchanged: 1.23 passes, while 1.234 becomes 123.4, rounds to 123 and gives
    // 1.23, which fails.
    const auto* waited = body->member("waited_seconds");
    EXPECT_TRUE(waited && (waited->asInteger() || waited->asNumber())) << response.body;
    if (waited && waited->asNumber()) {
        EXPECT_EQ(std::round(*waited->asNumber() * 100) / 100, *waited->asNumber()) << response.body;
    }
    return *body;
}

// query is the text after the '?' (empty means no query string at all), timeoutSeconds is the
// expected JSON encoding of timeout_seconds, and matched says whether a stored message should be
// found at once.
struct WaitCase {
    const char* name;
    std::string query;
    const char* timeoutSeconds;
    bool matched;
};

// Found by GoogleTest through argument-dependent lookup, so a failing row prints as its name and
// query instead of raw bytes.
void PrintTo(const WaitCase& row, std::ostream* os) {
    *os << row.name << " ?" << row.query;
}

/// One message outside the Trash and one in it; rows that find a message answer at once.
class WaitRouteParameters : public HTTPServerFixture, public ::testing::WithParamInterface<WaitCase> {
protected:
    // Both messages are stored and one is trashed before the server starts, so every row's first
    // request already sees one message in the inbox and one in the Trash.
    void SetUp() override {
        HTTPServerFixture::SetUp();
        stored = storeMessage("inbox", "Wanted", "hello");
        auto trashed = storeMessage("inbox", "Trashed", "bye");
        storage->moveToTrash(*trashed);
        startServer();
    }
    MessagePtr stored;
};

TEST_P(WaitRouteParameters, AnswersTheEffectiveTimeoutAndTheMatch) {
    const auto& row = GetParam();
    // With an empty query the path carries no '?', which the NoParameters row depends on.
    auto response = fetch("GET", row.query.empty() ? "/api/v1/wait" : "/api/v1/wait?" + row.query);
    auto reply = waitReply(response);
    EXPECT_EQ(reply.member("timeout_seconds")->encoded(), row.timeoutSeconds);
    EXPECT_EQ(*reply.member("matched")->asBool(), row.matched);
    if (!row.matched) {
        EXPECT_EQ(reply.member("message"), nullptr);
        return;
    }
    ASSERT_NE(reply.member("message"), nullptr);
    EXPECT_EQ(*reply.member("message"), MCPMessageJSON::summary(*storage->message(stored->id)));
    // Checked on the raw body as well as on the parsed value, because parsing hides member order:
    // "matched" must come first, ahead of "message".
    EXPECT_EQ(response.body.rfind(R"({"matched":true,"message":{)", 0), 0u) << response.body;
}

// The rows pin the parsing rules. A '+' in the query decodes to a space, so "+7" becomes " 7" and
// falls back to 30 like any malformed value, while "%2B7" reads as 7. Values are clamped to the
// range 0 to 300, and unreadable, infinite, NaN and overflowing values give 30. Only "FALSE", "No"
// and "0" turn include_existing off; "off", "2" and an empty value leave existing mail matched.
// "subject:trashed" finds nothing because the Trash is only searched with its keyword.
INSTANTIATE_TEST_SUITE_P(
    Rows, WaitRouteParameters,
    ::testing::Values(
        WaitCase{"NoParameters", "", "30", true}, WaitCase{"Negative", "timeout=-5", "0", true},
        WaitCase{"NegativeZero", "timeout=-0", "0", true},
        WaitCase{"AboveBound", "timeout=1000", "300", true}, WaitCase{"Fraction", "timeout=2.5", "2.5", true},
        WaitCase{"Hexadecimal", "timeout=0x10", "16", true},
        WaitCase{"HexadecimalExponent", "timeout=0x1p4", "16", true},
        WaitCase{"PlusSignIsSpace", "timeout=+7", "30", true},
        WaitCase{"EscapedPlusSign", "timeout=%2B7", "7", true},
        WaitCase{"Underflow", "timeout=1e-999", "0", true}, WaitCase{"Word", "timeout=abc", "30", true},
        WaitCase{"Infinity", "timeout=inf", "30", true}, WaitCase{"NaN", "timeout=nan", "30", true},
        WaitCase{"Overflow", "timeout=1e999", "30", true}, WaitCase{"Empty", "timeout=", "30", true},
        WaitCase{"LeadingSpace", "timeout=%205", "30", true},
        WaitCase{"TrailingSpace", "timeout=5%20", "30", true},
        WaitCase{"BareHexPrefix", "timeout=0x", "30", true},
        WaitCase{"ExistingFalseUpperCase", "timeout=0&include_existing=FALSE", "0", false},
        WaitCase{"ExistingNo", "timeout=0&include_existing=No", "0", false},
        WaitCase{"ExistingZero", "timeout=0&include_existing=0", "0", false},
        WaitCase{"ExistingOff", "timeout=0&include_existing=off", "0", true},
        WaitCase{"ExistingTwo", "timeout=0&include_existing=2", "0", true},
        WaitCase{"ExistingEmpty", "timeout=0&include_existing=", "0", true},
        WaitCase{"FilterMatches", "timeout=1000&query=subject:wanted", "300", true},
        WaitCase{"FilterMisses", "timeout=0&query=subject:absent", "0", false},
        WaitCase{"FilterPlusIsSpace", "timeout=0&query=wanted+hello", "0", true},
        WaitCase{"FilterEscapedSpace", "timeout=0&query=wanted%20hello", "0", true},
        WaitCase{"FilterEscapedPlusIsAPlusSign", "timeout=0&query=wanted%2Bhello", "0", false},
        WaitCase{"FilterLonePlusIsBlank", "timeout=0&query=+", "0", true},
        WaitCase{"FilterLoneEscapedPlus", "timeout=0&query=%2B", "0", false},
        WaitCase{"TrashOnlyWithItsKeyword", "timeout=0&query=subject:trashed", "0", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the parameterised fixture, this one starts the server with an empty store.
class WaitRoute : public HTTPServerFixture {
protected:
    void SetUp() override {
        HTTPServerFixture::SetUp();
        startServer();
    }

    /// Sends a wait on its own connection and returns once the bus holds `subscribers` waits.
    std::unique_ptr<HTTPTestConnection> startWait(const std::string& query, std::size_t subscribers) {
        // subscribers is the total the bus must reach, not this request's share, so callers pass a
        // running count.
        return startRequest(httpRequest("GET", "/api/v1/wait?" + query, port), subscribers);
    }
    /// The same through the agent endpoint's wait tool.
    std::unique_ptr<HTTPTestConnection> startToolWait(const std::string& arguments, std::size_t subscribers) {
        // The arguments are spliced in as raw JSON text, so the caller must pass a valid JSON
        // object.
        const std::string call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call",)"
                                 R"("params":{"name":"wait_for_message","arguments":)" +
                                 arguments + "}}";
        return startRequest(httpRequest("POST", "/mcp", port, {{"Content-Type", "application/json"}}, call),
                            subscribers);
    }
    std::unique_ptr<HTTPTestConnection> startRequest(const std::string& request, std::size_t subscribers) {
        auto connection = std::make_unique<HTTPTestConnection>(port);
        connection->send(request);
        // Failing to reach the count records a failure but still hands back the connection, so the
        // test continues and reports its later checks too.
        EXPECT_TRUE(eventually([&] { return server->arrivals()->subscriberCount() >= subscribers; }));
        return connection;
    }
};

TEST_F(WaitRoute, TimesOutWithoutAMessage) {
    // With nothing stored and a one-second time-out, the request blocks for about a second before
    // the unmatched answer comes back.
    auto reply = waitReply(fetch("GET", "/api/v1/wait?timeout=1"));
    EXPECT_EQ(reply.encoded().find("\"message\""), std::string::npos);
    EXPECT_EQ(*reply.member("matched")->asBool(), false);
    EXPECT_EQ(reply.member("timeout_seconds")->encoded(), "1");
    // Answering by time-out must also remove the wait from the bus.
    EXPECT_EQ(server->arrivals()->subscriberCount(), 0u);
}

TEST_F(WaitRoute, OtherMethodsAreRefused) {
    for (const char* method : {"POST", "PUT", "DELETE"}) {
        SCOPED_TRACE(method);
        auto response =
            fetch(method, "/api/v1/wait?timeout=0", {}, method == std::string("POST") ? "{}" : "");
        EXPECT_EQ(response.status, 405);
        EXPECT_EQ(response.header("Content-Type"), "text/plain");
        EXPECT_EQ(response.body, "Use GET for /api/v1/wait");
    }
}

TEST_F(WaitRoute, FilterSkipsArrivalsThatDoNotMatch) {
    // Stored before the wait begins with include_existing=false, so this matching message must be
    // ignored; the later "Other" arrival is published but fails the subject filter.
    storeMessage("inbox", "Wanted old", "existing");
    auto connection = startWait("timeout=60&include_existing=false&query=subject:wanted", 1);
    storeMessage("inbox", "Other", "no");
    server->publishArrival();
    auto wanted = storeMessage("inbox", "Wanted new", "yes");
    server->publishArrival();
    auto response = connection->read();
    ASSERT_TRUE(response);
    auto reply = waitReply(*response);
    ASSERT_NE(reply.member("message"), nullptr);
    EXPECT_EQ(*reply.member("message")->member("id")->asString(), wanted->id.string());
    // Polled, because the bus may drop the subscription only after the answer has been written.
    EXPECT_TRUE(eventually([&] { return server->arrivals()->subscriberCount() == 0; }));
}

TEST_F(WaitRoute, HundredPendingWaitsHoldNoThreadsAndOneArrivalAnswersAll) {
    // The task pool and the loop exist after one answered request; waits must add nothing to them.
    fetch("GET", "/api/v1/wait?timeout=0");
    // Measured only after one request has been answered, so threads that are started once for the
    // first request do not count against the waits.
    const int threadsBefore = threadCount();
    std::vector<std::unique_ptr<HTTPTestConnection>> waits;
    for (int i = 0; i < 100; ++i) {
        waits.push_back(std::make_unique<HTTPTestConnection>(port));
        waits.back()->send(httpRequest("GET", "/api/v1/wait?timeout=120&include_existing=false", port));
    }
    ASSERT_TRUE(eventually([&] { return server->arrivals()->subscriberCount() == 100; }));
    EXPECT_LE(threadCount(), threadsBefore);

    // One stored message followed by one publication must wake all hundred connections with the
    // same message id.
    auto arrived = storeMessage("inbox", "For everyone", "hi");
    server->publishArrival();
    for (auto& wait : waits) {
        auto response = wait->read();
        ASSERT_TRUE(response);
        auto reply = waitReply(*response);
        ASSERT_NE(reply.member("message"), nullptr);
        EXPECT_EQ(*reply.member("message")->member("id")->asString(), arrived->id.string());
    }
    EXPECT_TRUE(eventually([&] { return server->arrivals()->subscriberCount() == 0; }));
}

TEST_F(WaitRoute, ClientsThatCloseEndTheirWaits) {
    {
        std::vector<std::unique_ptr<HTTPTestConnection>> waits;
        for (std::size_t i = 0; i < 20; ++i) {
            // Even indices wait over HTTP and odd ones through the agent tool, so both paths share
            // the bus; i + 1 is the running total after each start.
            waits.push_back(
                i % 2 == 0 ? startWait("timeout=300&include_existing=false", i + 1)
                           : startToolWait(R"({"timeout_seconds":300,"include_existing":false})", i + 1));
        }
        EXPECT_EQ(server->arrivals()->subscriberCount(), 20u);
    }
    EXPECT_TRUE(eventually([&] { return server->arrivals()->subscriberCount() == 0; }));
}

TEST_F(WaitRoute, PipelinedRequestsBehindAPendingWaitAreAnswered) {
    // The first wait times out after a second, the second answers at once; each answer names its
    // own time-out, so the order shows. Behind a pending wait the watch sees the second request's
    // bytes and must leave them to the parser.
    const std::string first = httpRequest("GET", "/api/v1/wait?timeout=1&include_existing=false", port);
    const std::string second = httpRequest("GET", "/api/v1/wait?timeout=0", port);
    // The same pair is tried both in a single write and with the second request sent once the
    // first wait is registered on the bus.
    for (bool inOneWrite : {true, false}) {
        SCOPED_TRACE(inOneWrite ? "sent in one write" : "sent while the first is pending");
        HTTPTestConnection connection(port);
        if (inOneWrite) {
            ASSERT_TRUE(connection.send(first + second));
        } else {
            ASSERT_TRUE(connection.send(first));
            ASSERT_TRUE(eventually([&] { return server->arrivals()->subscriberCount() == 1; }));
            ASSERT_TRUE(connection.send(second));
        }
        // Reading "1" before "0" proves the answers keep request order, even though the second
        // request could be answered at once.
        for (const char* timeout : {"1", "0"}) {
            auto response = connection.read();
            ASSERT_TRUE(response);
            auto reply = waitReply(*response);
            EXPECT_EQ(reply.member("timeout_seconds")->encoded(), timeout);
            EXPECT_EQ(*reply.member("matched")->asBool(), false);
        }
        // No third answer or stray bytes may follow the two responses.
        EXPECT_EQ(connection.unread(), "");
    }
}

TEST_F(WaitRoute, ARouteThatChangesMailFinishesWhenItsClientLeaves) {
    // The store call blocks until the client has left and the connection has given up on it.
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // entered is captured by reference and released by value; a shared_future copy can wait on its
    // own, and the hook blocks the storing thread until release is set below.
    storage->setBeforePublishHook([&entered, released](const UUID&) {
        entered.set_value();
        released.wait();
    });
    HTTPTestConnection connection(port);
    ASSERT_TRUE(connection.send(httpRequest("POST", "/api/v1/send", port, {},
                                            R"({"From":"a@x.test","To":["b@x.test"],"Tags":["kept"]})")));
    // Blocking here guarantees the client leaves while the store call is still in progress, not
    // before the request is read or after it is answered.
    entered.get_future().wait();
    connection.shutdownSending();
    EXPECT_TRUE(connection.endsStream()) << "the connection closes unanswered";
    // Released only after the closed connection is confirmed, so the rest of the route runs with
    // no client to answer.
    release.set_value();

    // Past the store the route still sets the tags and announces the change.
    ASSERT_TRUE(eventually([&] { return dataChanges.load() == 1; }));
    auto stored = storage->allMessages(false);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front()->tags(), std::vector<std::string>{"kept"});
}

TEST(WaitRouteSMTP, DeliveryWakesAWaitForNewMail) {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own writable buffer
    // is passed.
    std::string pattern = (std::filesystem::temp_directory_path() / "postlark-wait-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path temp = pattern;
    {
        ServerConfiguration configuration;
        // Ports of 0 let the operating system choose free ports; the tests read them back through
        // boundPort.
        configuration.port = 0;
        configuration.apiEnabled = true;
        configuration.apiPort = 0;
        InboxBackend backend(configuration, temp / "store");
        backend.start();
        ASSERT_TRUE(backend.isAPIRunning());
        // Delivered before the wait starts, so with include_existing=false this message must not
        // wake it.
        sendOverSMTP(backend.server().boundPort(), "Before");

        const std::uint16_t apiPort = *backend.apiServer().boundPort();
        HTTPTestConnection connection(apiPort);
        connection.send(httpRequest("GET", "/api/v1/wait?timeout=60&include_existing=false", apiPort));
        ASSERT_TRUE(eventually([&] { return backend.arrivals()->subscriberCount() == 1; }));
        // The transcript covers the whole pipelined session, so finding the acceptance reply shows
        // the delivery finished before the wait's answer is read.
        EXPECT_NE(sendOverSMTP(backend.server().boundPort(), "Delivered").find("250 Message accepted"),
                  std::string::npos);

        auto response = connection.read();
        ASSERT_TRUE(response);
        auto reply = waitReply(*response);
        ASSERT_NE(reply.member("message"), nullptr);
        EXPECT_EQ(*reply.member("message")->member("subject")->asString(), "Delivered");
    }
    // Runs after the backend's scope has closed, so its destructor has finished before pending
    // main-thread work runs and the store directory is removed.
    MainThread::shared().runPending();
    std::filesystem::remove_all(temp);
}

} // namespace
} // namespace postlark::testing
