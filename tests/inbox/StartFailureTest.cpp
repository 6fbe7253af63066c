// StartFailureTest.cpp - a failed listener start says what is wrong.
#include "inbox/StartFailure.hpp"

#include "inbox/InboxBackend.hpp"
#include "model/ServerConfiguration.hpp"
#include "platform/MainThread.hpp"
#include "smtp/SMTPServer.hpp"
#include "support/TemporaryDirectory.hpp"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace postlark {
namespace {

// Tests the texts StartFailure builds when a listener or the message store cannot start. In SetUp
// the fixture points the XDG folders at a temporary directory. In TearDown it runs pending
// main-thread work. Its helper starts an InboxBackend on a chosen SMTP port and returns
// StartFailure::describe's text for whatever start() throws. The cases cover a port held by
// another acceptor, a port beyond the TCP range, an HTTP API bound to a non-loopback address
// without a token, and a store path already taken by a plain file.
class ListenerStart : public ::testing::Test {
protected:
    void SetUp() override { directory_.pointXDGFoldersHere(); }
    // Queued main-thread work runs here, before googletest destroys the fixture and with it the
    // temporary directory.
    void TearDown() override { MainThread::shared().runPending(); }

    /// What starting the SMTP listener on `port` logs; empty when it started.
    std::string smtpStartFailure(std::int64_t port) {
        ServerConfiguration configuration;
        configuration.port = port;
        InboxBackend backend(configuration, directory_.path() / "store");
        try {
            backend.start();
        } catch (const std::exception& error) {
            // Only start() is guarded; an exception from the InboxBackend constructor leaves the
            // helper and fails the test directly.
            return StartFailure::describe("SMTP server", port, error);
        }
        // An empty text means the listener started.
        return {};
    }

    postlark::testing::TemporaryDirectory directory_;
};

TEST_F(ListenerStart, APortInUseIsRecognisedByItsErrorCode) {
    asio::io_context context;
    // Port 0 lets the system choose a free port, and this acceptor keeps it bound for the rest of
    // the test, so the SMTP start has to collide with it.
    asio::ip::tcp::acceptor taken(context, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const std::int64_t port = taken.local_endpoint().port();
    EXPECT_EQ(smtpStartFailure(port),
              "Port " + std::to_string(port) +
                  " is already in use. Another application may be using this port. Try "
                  "a different port in Settings, or stop the other application first.");
}

TEST_F(ListenerStart, AnOutOfRangePortIsNotCalledInUse) {
    // 70000 is above 65535, the largest TCP port. The rfind(prefix, 0) == 0 form only requires the
    // text to begin with the prefix, leaving the system's wording after it free.
    const std::string text = smtpStartFailure(70000);
    EXPECT_EQ(text.rfind("Failed to start SMTP server: port 70000 is out of range", 0), 0u) << text;
}

TEST_F(ListenerStart, ANonLoopbackAPIWithoutATokenSaysWhyItStayedStopped) {
    ServerConfiguration configuration;
    configuration.port = 0;
    configuration.apiEnabled = true;
    configuration.apiPort = 0;
    // Both listeners use port 0 so SMTP can start anywhere; the API is refused only for the
    // non-loopback address without a token.
    configuration.apiBindAddress = "0.0.0.0";
    InboxBackend backend(configuration, directory_.path() / "store");
    backend.start();
    // start() returns normally here: the API refusal leaves SMTP running and is kept in
    // apiStartError instead of being thrown.
    EXPECT_TRUE(backend.isSMTPRunning());
    EXPECT_FALSE(backend.isAPIRunning());
    ASSERT_TRUE(backend.apiStartError());
    EXPECT_EQ(
        backend.apiStartError()->rfind("Failed to start HTTP API: The HTTP API can't bind 0.0.0.0 without an "
                                       "access token.",
                                       0),
        0u)
        << *backend.apiStartError();
    backend.stop();
}

TEST(StoreStart, AStoreThatCannotBeCreatedIsToldAsItsPlaceAndTheSystemsWords) {
    postlark::testing::TemporaryDirectory directory;
    const std::filesystem::path root = directory.path() / "store";
    // A regular file where the store's folder belongs makes creating the store fail with the
    // system's own "Not a directory" wording.
    std::ofstream(root) << "a file where the store's folder belongs";
    std::string text;
    try {
        InboxBackend backend(ServerConfiguration(), root);
    } catch (const std::exception& error) {
        text = StartFailure::storeUnavailable(error);
    }
    EXPECT_EQ(text, "Unable to initialize InboxBackend: " + root.string() + ": Not a directory");
    // An error without a path is passed through after the same prefix.
    EXPECT_EQ(
        StartFailure::storeUnavailable(std::runtime_error("Unable to resolve application support directory")),
        "Unable to initialize InboxBackend: Unable to resolve application support directory");
}

} // namespace
} // namespace postlark
