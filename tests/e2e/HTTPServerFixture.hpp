// HTTPServerFixture.hpp - a running HTTP API listener over a temporary store, for end-to-end tests.
#pragma once

#include "HTTPTestClient.hpp"
#include "support/TemporaryDirectory.hpp"

#include "server/HTTPAPIServer.hpp"
#include "model/ServerConfiguration.hpp"
#include "store/EmailStorage.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace postlark::testing {

// The Message-ID is built from a hash of the subject, so the same subject always gives the same
// header within a run. Every line ends in CRLF, and the text is followed by one CRLF.
inline std::string rawMessage(const std::string& subject, const std::string& text) {
    return "From: Sender <sender@example.test>\r\nTo: rcpt@example.test\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + std::to_string(std::hash<std::string>{}(subject)) +
           "@example.test>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + text + "\r\n";
}

/// A store in a temporary folder (XDG folders pointed there as well) and an HTTP API listener over
/// it, reporting version "9.9", SMTP port 2525 and a running SMTP listener, counting data changes.
class HTTPServerFixture : public ::testing::Test {
protected:
    // The XDG folders are pointed at the temporary directory before the storage is created. All
    // hooks are set here, before any start, because a running server keeps the values it had when
    // it started.
    void SetUp() override {
        directory_.pointXDGFoldersHere();
        root_ = directory_.path();
        storage = std::make_shared<EmailStorage>(root_ / "store");
        server = std::make_unique<HTTPAPIServer>(storage);
        server->setAppVersion("9.9");
        server->setSMTPRunningProvider([] { return true; });
        server->setOnDataChanged([this] { ++dataChanges; });
    }

    // The server is released before the fixture's hold on the storage.
    void TearDown() override {
        server.reset();
        storage.reset();
    }

    // apiPort 0 asks for an ephemeral port, which is then read back from boundPort; value() throws
    // if nothing is bound. The 2525 here is what the status route reports as smtpPort.
    void startServer(std::optional<std::string> token = std::nullopt, std::string bindAddress = "127.0.0.1") {
        ServerConfiguration configuration;
        configuration.port = 2525;
        configuration.apiPort = 0;
        configuration.apiBindAddress = std::move(bindAddress);
        configuration.apiToken = std::move(token);
        server->start(configuration);
        port = server->boundPort().value();
    }

    MessagePtr storeMessage(const std::string& mailbox, const std::string& subject, const std::string& text,
                            const std::string& from = "sender@example.test",
                            std::vector<std::string> recipients = {"rcpt@example.test"}) {
        // from and recipients become the envelope, kept apart from the From and To inside the raw
        // text.
        return storage->store(rawMessage(subject, text), from, recipients, mailbox);
    }

    /// One request on a fresh connection.
    HTTPTestResponse fetch(const std::string& method, const std::string& target,
                           const std::vector<std::pair<std::string, std::string>>& fields = {},
                           const std::string& body = {}) {
        // A fresh connection per call keeps keep-alive state from leaking between requests. If no
        // answer arrives, the failure is recorded and a default response with status 0 is
        // returned.
        HTTPTestConnection connection(port);
        connection.send(httpRequest(method, target, port, fields, body));
        auto response = connection.read(method == "HEAD");
        if (!response)
            ADD_FAILURE() << "no response to " << method << " " << target;
        return response.value_or(HTTPTestResponse{});
    }

    TemporaryDirectory directory_;
    std::filesystem::path root_;
    std::shared_ptr<EmailStorage> storage;
    std::unique_ptr<HTTPAPIServer> server;
    std::uint16_t port = 0;
    // Atomic, so the test thread can read a count that the server's data-change hook increments.
    std::atomic<int> dataChanges{0};
};

} // namespace postlark::testing
