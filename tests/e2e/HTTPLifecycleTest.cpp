// HTTPLifecycleTest.cpp - start and stop of the HTTP API listener: the bind rule, restarts, failures.
#include "HTTPServerFixture.hpp"

#include "api/HTTPAPIServerError.hpp"
#include "waiting/MessageArrivalBus.hpp"

#include <asio/system_error.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace postlark::testing {
namespace {

using HTTPLifecycle = HTTPServerFixture;

// An absent token and an empty-string token are both treated as no token. The addresses include
// names that merely begin with 127 or contain localhost. Each one must throw the error built for
// that address and leave the server stopped with no bound port.
TEST_F(HTTPLifecycle, NonLoopbackBindNeedsAToken) {
    for (std::optional<std::string> token : {std::optional<std::string>(), std::optional<std::string>("")}) {
        for (const char* address :
             {"0.0.0.0", "192.168.1.5", "::", "127.example", "localhost.evil.example"}) {
            SCOPED_TRACE(address);
            try {
                startServer(token, address);
                ADD_FAILURE() << "started without a token";
            } catch (const HTTPAPIServerError& error) {
                EXPECT_EQ(error, HTTPAPIServerError::tokenRequiredForNonLoopbackBind(address));
                EXPECT_NE(error.errorDescription().find("outside this computer."), std::string::npos);
            }
            EXPECT_FALSE(server->isRunning());
            EXPECT_FALSE(server->boundPort());
        }
    }
    startServer("secret", "0.0.0.0");
    EXPECT_TRUE(server->isRunning());
    EXPECT_EQ(fetch("GET", "/api/v1/status", {{"Authorization", "Bearer secret"}}).status, 200);
}

TEST_F(HTTPLifecycle, BindRuleAppliesToARunningServerToo) {
    startServer();
    // A start call on a running server still checks the bind rule and throws, and the running
    // listener is left in place.
    EXPECT_THROW(startServer(std::nullopt, "0.0.0.0"), HTTPAPIServerError);
    EXPECT_TRUE(server->isRunning());
}

TEST_F(HTTPLifecycle, StartWhileRunningKeepsTheFirstListener) {
    startServer();
    auto first = port;
    // This second start is ignored. The port is unchanged, and a tokenless fetch still succeeds.
    startServer("would-require-a-token");
    EXPECT_EQ(server->boundPort(), first);
    EXPECT_EQ(fetch("GET", "/api/v1/status").status, 200) << "the old configuration stays in force";
}

TEST_F(HTTPLifecycle, FailedBindLeavesTheServerStoppedAndRestartable) {
    // A second server over the same storage takes an ephemeral port first, so binding that same
    // port must fail with asio::system_error.
    HTTPAPIServer other(storage);
    ServerConfiguration configuration;
    configuration.apiPort = 0;
    other.start(configuration);
    configuration.apiPort = *other.boundPort();
    EXPECT_THROW(server->start(configuration), asio::system_error);
    EXPECT_FALSE(server->isRunning());

    // The leading space makes the address fail to resolve, which is a second way to fail at bind
    // time.
    configuration.apiBindAddress = " 127.0.0.1"; // passes the bind rule, fails to resolve as written
    EXPECT_THROW(server->start(configuration), asio::system_error);
    EXPECT_FALSE(server->isRunning());

    startServer();
    EXPECT_TRUE(server->isRunning());
}

TEST_F(HTTPLifecycle, StopClosesTheListenerAndIsIdempotent) {
    // stop before any start does nothing. The arrival bus is captured before the first start so it
    // can be compared after a restart.
    server->stop();
    auto bus = server->arrivals();
    startServer();
    auto stoppedPort = port;
    HTTPTestConnection open(port);
    server->stop();
    server->stop();
    EXPECT_FALSE(server->isRunning());
    EXPECT_FALSE(server->boundPort());
    EXPECT_TRUE(open.peerClosed()) << "accepted connections end with the loop";
    // Connecting to the port the stopped listener had must throw.
    EXPECT_THROW(HTTPTestConnection refused(stoppedPort), std::runtime_error);

    startServer();
    EXPECT_EQ(server->arrivals(), bus) << "the arrival bus outlives restarts";
    EXPECT_EQ(fetch("GET", "/api/v1/status").status, 200);
}

TEST_F(HTTPLifecycle, HooksAreCapturedAtStart) {
    startServer();
    // A version set while the server runs does not change its answers; the new value is only used
    // after the next start.
    server->setAppVersion("10.0");
    EXPECT_NE(fetch("GET", "/api/v1/status").body.find(R"("version":"9.9")"), std::string::npos);
    server->stop();
    startServer();
    EXPECT_NE(fetch("GET", "/api/v1/status").body.find(R"("version":"10.0")"), std::string::npos);
}

TEST_F(HTTPLifecycle, StopWhileARouteRunsDropsItsAnswer) {
    auto entered = std::make_shared<std::promise<void>>();
    auto release = std::make_shared<std::promise<void>>();
    auto finished = std::make_shared<std::promise<void>>();
    // The provider blocks inside the status route until release is fulfilled. The promises are
    // held by shared_ptr so that the lambda's copies keep them alive however long the route runs.
    server->setSMTPRunningProvider([=, released = release->get_future().share()] {
        entered->set_value();
        released.wait();
        finished->set_value();
        return true;
    });
    startServer();
    HTTPTestConnection connection(port);
    ASSERT_TRUE(connection.send(httpRequest("GET", "/api/v1/status", port)));
    // Waiting here guarantees that stop lands while the route is still inside the provider.
    entered->get_future().wait();
    server->stop();
    EXPECT_TRUE(connection.peerClosed());
    // The route finishes on the task pool after its loop is gone; its answer must go nowhere.
    release->set_value();
    finished->get_future().wait();
    // The pause leaves time for the late answer to be attempted. After it, a restart must still
    // serve requests normally.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    startServer();
    EXPECT_EQ(fetch("GET", "/api/v1/mailboxes").status, 200);
}

} // namespace
} // namespace postlark::testing
