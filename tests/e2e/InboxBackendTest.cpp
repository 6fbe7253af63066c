// InboxBackendTest.cpp - the service container's wiring: arrivals, data changes, API start and stop.
#include "inbox/InboxBackend.hpp"

#include "HTTPTestClient.hpp"
#include "SMTPTestClient.hpp"
#include "model/ServerConfiguration.hpp"
#include "platform/MainThread.hpp"
#include "server/HTTPAPIServer.hpp"
#include "smtp/SMTPServer.hpp"
#include "store/EmailStorage.hpp"
#include "waiting/MessageArrivalBus.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include "support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using postlark::testing::httpRequest;
using postlark::testing::HTTPTestConnection;
using postlark::testing::sendOverSMTP;

class InboxBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp_ = directory_.path();
        // Port 0 makes the OS pick a free port for both listeners, so tests read the real ports
        // back from `boundPort()` after `start()` and never clash with other runs.
        configuration_.port = 0;
        configuration_.apiEnabled = true;
        configuration_.apiPort = 0;
        backend_ = std::make_unique<InboxBackend>(configuration_, temp_ / "store");
        // Both handlers only record what reached them: the tests assert on `handled_` and
        // `dataChanges_` after driving `MainThread`, which is where these handlers are run.
        backend_->setMessageHandler([this](const MessagePtr& message) { handled_.push_back(message); });
        backend_->setDataChangedHandler([this] { ++dataChanges_; });
    }
    void TearDown() override {
        // The backend goes first; `MainThread::shared()` is process-wide, so anything it left
        // queued is run here while this fixture's members still exist, rather than in a later
        // test.
        backend_.reset();
        MainThread::shared().runPending();
    }

    // Owns the folder; `temp_` is a copy of its path, and the store lives in its "store"
    // subfolder.
    postlark::testing::TemporaryDirectory directory_;
    fs::path temp_;
    ServerConfiguration configuration_;
    std::unique_ptr<InboxBackend> backend_;
    std::vector<MessagePtr> handled_;
    int dataChanges_ = 0;
};

TEST_F(InboxBackendTest, CapturedMessageWakesWaitersThenReachesTheMainThread) {
    backend_->start();
    ASSERT_TRUE(backend_->isSMTPRunning());
    ASSERT_TRUE(backend_->isAPIRunning());
    // Subscribing before the send lets the arrival be buffered for this subscriber even though
    // nothing reads the stream yet.
    auto subscription = backend_->arrivals()->subscribe();

    EXPECT_NE(sendOverSMTP(backend_->server().boundPort(), "Wired").find("250 Message accepted"),
              std::string::npos);

    // The signal was buffered in the subscription before the client heard 250.
    std::optional<MessageArrivalBus::Signal> signal;
    // A private io_context drives the one coroutine that reads the next signal; `run_for` caps it
    // at five seconds, so a missing signal leaves `signal` empty and the check below fails instead
    // of hanging.
    asio::io_context loop;
    asio::co_spawn(
        loop, [&]() -> asio::awaitable<void> { signal = co_await subscription.stream.next(); },
        asio::detached);
    loop.run_for(std::chrono::seconds(5));
    backend_->arrivals()->unsubscribe(subscription.id);
    EXPECT_EQ(signal, MessageArrivalBus::Signal::arrival);

    // Nothing has driven the main thread yet, so a handler call here would mean it ran on the
    // listener's own thread.
    EXPECT_TRUE(handled_.empty()) << "the handler runs on the main thread only";
    // Drives the main thread until its queue is handled or five seconds pass; that runs the queued
    // message-handler call.
    MainThread::shared().runFor(std::chrono::seconds(5));
    ASSERT_EQ(handled_.size(), 1u);
    EXPECT_EQ(handled_[0]->subject, "Wired");
    // The folder expected here is the one unauthenticated captures get in the SMTP capture tests'
    // NoAuth rows.
    EXPECT_EQ(handled_[0]->folder, "anonymous");
}

TEST_F(InboxBackendTest, DeletionThroughTheAPIReachesTheDataChangedHandler) {
    backend_->start();
    sendOverSMTP(backend_->server().boundPort(), "Doomed");
    auto stored = backend_->storage().latestMessage(false);
    ASSERT_TRUE(stored);

    // The API's `boundPort()` is an optional that is dereferenced here, unlike the SMTP listener's
    // plain port number.
    const std::uint16_t apiPort = *backend_->apiServer().boundPort();
    HTTPTestConnection connection(apiPort);
    connection.send(httpRequest("DELETE", "/api/v1/messages/" + stored->id.string(), apiPort));
    auto response = connection.read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);

    // Polls the main thread in 100 ms slices, at most 50 of them (5 s), and stops as soon as the
    // data-changed handler has run once.
    for (int i = 0; i < 50 && dataChanges_ == 0; ++i)
        MainThread::shared().runFor(std::chrono::milliseconds(100));
    // Exactly one change for one deleted message, and the message is gone from the store
    // afterwards.
    EXPECT_EQ(dataChanges_, 1);
    EXPECT_FALSE(backend_->storage().message(stored->id));
}

// A message stored through the API wakes a pending wait through the store's own change signal:
// nothing is published by hand, and the wait's deadline lies far beyond the test's patience.
struct APIStoreCase {
    std::string name;
    // The request path the row posts to: the native send route or the agent endpoint.
    std::string target;
    // JSON body; each row's message has the subject "Woken".
    std::string body;
};

// Lets gtest name a failing row by its `name` instead of dumping its bytes.
void PrintTo(const APIStoreCase& row, std::ostream* os) {
    *os << row.name;
}

class InboxBackendAPIStore : public InboxBackendTest, public ::testing::WithParamInterface<APIStoreCase> {};

TEST_P(InboxBackendAPIStore, WakesAPendingWaitAndSkipsTheMessageHandler) {
    backend_->start();
    const std::uint16_t apiPort = *backend_->apiServer().boundPort();
    HTTPTestConnection wait(apiPort);
    // The query is lower case while the stored subject is "Woken", so a match also shows the
    // search ignores case; the 120 s timeout keeps the wait from ending on its own.
    wait.send(httpRequest("GET", "/api/v1/wait?timeout=120&query=subject:woken", apiPort));
    // Waits up to 500 × 10 ms for the wait request to subscribe; storing before that would let the
    // message arrive before anyone listens.
    for (int i = 0; i < 500 && backend_->arrivals()->subscriberCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(backend_->arrivals()->subscriberCount(), 1u);

    HTTPTestConnection send(apiPort);
    send.send(httpRequest("POST", GetParam().target, apiPort, {{"Content-Type", "application/json"}},
                          GetParam().body));
    auto sent = send.read();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 200) << sent->body;

    // Reading the answer only after the store shows the wait was woken by the stored message and
    // not by its own deadline.
    auto answer = wait.read();
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->body.find("\"matched\":true"), std::string::npos) << answer->body;
    EXPECT_NE(answer->body.find("Woken"), std::string::npos) << answer->body;

    // Gives queued main-thread work 200 ms to run, so a message-handler call, had one been queued,
    // would show in `handled_`.
    MainThread::shared().runFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(handled_.empty()) << "the message handler hears only of SMTP captures";
    // At least one change notification is accepted for the one stored message.
    EXPECT_GE(dataChanges_, 1);
}

// Two rows reach the store by different paths: the native send route and the `send_message` tool
// over /mcp; the lambda names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Paths, InboxBackendAPIStore,
    ::testing::Values(APIStoreCase{"SendRoute", "/api/v1/send",
                                   R"({"From":"a@x.test","To":["b@x.test"],"Subject":"Woken","Text":"x"})"},
                      APIStoreCase{
                          "SendTool", "/mcp",
                          R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":)"
                          R"("send_message","arguments":{"to":"b@x.test","subject":"Woken","text":"x"}}})"}),
    [](const ::testing::TestParamInfo<APIStoreCase>& info) { return info.param.name; });

TEST_F(InboxBackendTest, APIFollowsItsSettingAndNeverFailsTheStart) {
    backend_->start();
    ASSERT_TRUE(backend_->isAPIRunning());

    // `configuration` is a public member that `applyAPIConfiguration` reads; the API follows it
    // without a full restart.
    backend_->configuration.apiEnabled = false;
    backend_->applyAPIConfiguration();
    EXPECT_FALSE(backend_->isAPIRunning());
    // A second apply with the API disabled changes nothing.
    backend_->applyAPIConfiguration();
    EXPECT_FALSE(backend_->isAPIRunning()) << "a stopped API stays stopped";

    // A taken port leaves the API stopped and the SMTP listener running, without an error.
    asio::io_context io;
    // Binding port 0 on loopback holds a free port for as long as `taken` lives, so the API cannot
    // get it.
    asio::ip::tcp::acceptor taken(io, {asio::ip::make_address("127.0.0.1"), 0});
    ServerConfiguration busy = configuration_;
    busy.apiPort = taken.local_endpoint().port();
    busy.port = 0;
    // Stopped first: a start on a running listener keeps its socket, as the SMTP lifecycle test
    // shows, so `busy` would otherwise go unused.
    backend_->stop();
    EXPECT_NO_THROW(backend_->start(busy));
    EXPECT_TRUE(backend_->isSMTPRunning());
    EXPECT_FALSE(backend_->isAPIRunning());

    backend_->stop();
    EXPECT_FALSE(backend_->isSMTPRunning());
}

TEST(InboxBackend, StoreThatCannotBeCreatedFailsConstruction) {
    // A regular file where the store root's parent folder should be.
    postlark::testing::TemporaryDirectory directory;
    const fs::path blocker = directory.path() / "file";
    // A regular file named "file", so the store root `file/store` needs a folder under a file and
    // cannot be made.
    std::ofstream(blocker) << "x";
    EXPECT_ANY_THROW(InboxBackend(ServerConfiguration{}, blocker / "store"));
}

} // namespace
} // namespace postlark
