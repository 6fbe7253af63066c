// FeedFetcherTest.cpp - the capped GET against a local server, and the changelog loader over it.
#include "TamberChangelog/FeedFetcher.hpp"
#include "TamberChangelog/ChangelogLoader.hpp"

#include "support/LocalHTTPServer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using postlark::LocalHTTPServer;
using tamber::FeedFetcher;
using Reply = LocalHTTPServer::Reply;

// A minimal changelog with one version, enough for decoding to succeed.
const std::string validChangelog = R"({"schema":1,"app":"postlark","versions":[
    {"version":"1.0","build":1,"date":"2025-01-31","sections":[]}]})";

// Joins the loopback host, the server's port and a path that begins with a slash.
QUrl local(const LocalHTTPServer& server, const char* path = "/feed.json") {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(QLatin1String(path)));
}

FeedFetcher::Limits smallLimits() {
    // The limits are a 64-byte body cap, a one-second total time and five redirects, as the later
    // expectations confirm.
    return {64, std::chrono::seconds(1), 5};
}

TEST(FeedFetcherTest, ErrorStatusWithAValidFeedStillDecodes) {
    // The loader decodes the body whatever the status, so a 404 that carries a valid feed still
    // succeeds, and the server sees exactly one GET.
    LocalHTTPServer server([](const auto&) { return Reply::withStatus(404, validChangelog); });
    const auto result = tamber::ChangelogLoader::load(local(server));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.value->versions.at(0).version, "1.0");
    EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /feed.json"});
}

TEST(FeedFetcherTest, HTMLBodyFailsWithTheDecoderSentence) {
    // An HTML error page fails at decoding, and the message is the decoder's sentence, not one
    // about the status.
    LocalHTTPServer server([](const auto&) { return Reply::withStatus(404, "<html>Not Found</html>"); });
    const auto result = tamber::ChangelogLoader::load(local(server));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error.startsWith("The document is not valid JSON")) << result.error.toStdString();
}

TEST(FeedFetcherTest, BodyIsCappedAtTheLimit) {
    LocalHTTPServer server([](const LocalHTTPServer::Request& request) {
        return Reply::withStatus(200, std::string(request.target == "/fits" ? 64 : 65, 'x'));
    });
    // The cap is inclusive: exactly 64 bytes is accepted, and 65 fails with the limit named in the
    // message.
    const auto fits = FeedFetcher::fetch(local(server, "/fits"), smallLimits());
    EXPECT_TRUE(fits.ok) << fits.error.toStdString();
    EXPECT_EQ(fits.body.size(), 64u);
    const auto over = FeedFetcher::fetch(local(server, "/over"), smallLimits());
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.error, "The response is larger than 64 bytes.");
}

TEST(FeedFetcherTest, StalledServerEndsAtTheTotalTime) {
    LocalHTTPServer server([](const auto&) { return Reply::silent(); });
    const auto started = std::chrono::steady_clock::now();
    const auto result = FeedFetcher::fetch(local(server), smallLimits());
    // The silent server never answers, so only the one-second total limit ends the fetch. The
    // ten-second bound leaves room for a slow machine.
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "The request timed out.");
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    server.stop();
}

TEST(FeedFetcherTest, OnlyHTTPAndHTTPSAreFetchedAlsoAfterARedirect) {
    LocalHTTPServer server([](const LocalHTTPServer::Request& request) {
        if (request.target == "/loop")
            return Reply::redirect(302, "/loop");
        // Every other path redirects to a file: address, and "/loop" redirects to itself without
        // end.
        return Reply::redirect(302, "file:///etc/passwd");
    });
    const auto redirected = FeedFetcher::fetch(local(server), FeedFetcher::changelogLimits());
    EXPECT_FALSE(redirected.ok);
    EXPECT_EQ(redirected.error, "The address does not use http or https.");
    const auto direct = FeedFetcher::fetch(QUrl("file:///etc/passwd"), FeedFetcher::changelogLimits());
    EXPECT_FALSE(direct.ok);
    EXPECT_EQ(direct.error, "The address does not use http or https.");
    const auto looping = FeedFetcher::fetch(local(server, "/loop"), FeedFetcher::changelogLimits());
    EXPECT_FALSE(looping.ok);
    EXPECT_EQ(looping.error, "The server redirected too many times.");
    // The file: redirect and the first request of the loop with its five redirects; the direct
    // file: address never reaches the network.
    EXPECT_EQ(server.connections(), 1u + 6u);
}

TEST(FeedFetcherTest, CancelEndsTheTransferMidBody) {
    LocalHTTPServer server([](const auto&) { return Reply::endless(); });
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The helper thread waits until the endless body has begun to flow and then sets the shared
    // flag, so the cancellation lands in the middle of the body.
    std::thread canceller([&] {
        while (server.endlessBytesSent() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel->store(true);
    });
    const auto result =
        FeedFetcher::fetch(local(server), {std::size_t(1) << 40, std::chrono::seconds(30), 5}, cancel);
    canceller.join();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "The download was cancelled.");
    server.stop();
}

TEST(FeedFetcherTest, RefusedConnectionIsOneSentence) {
    // Nothing listens on port 1, so the refused connection becomes a single sentence.
    const auto result = FeedFetcher::fetch(QUrl("http://127.0.0.1:1/feed.json"), smallLimits());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "Could not connect to the server.");
}

} // namespace
