// LinkCheckerTest.cpp - the link checker against real local servers reached by public-looking names.
#include "checks/LinkChecker.hpp"

#include "checks/CurlGlobal.hpp"
#include "support/LocalHTTPServer.hpp"
#include "platform/TaskPool.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;

// Once added, gtest owns the environment and calls SetUp once before the first test, so curl is
// initialised before any checker runs.
class CurlEnvironment : public testing::Environment {
public:
    void SetUp() override { initializeCurl(); }
};
// Registering in a namespace-scope initialiser happens before main starts the tests; nothing reads
// the pointer afterwards.
[[maybe_unused]] testing::Environment* const curlEnvironment =
    testing::AddGlobalTestEnvironment(new CurlEnvironment);

// Drives one awaitable on a fresh io_context on the calling thread. use_future carries out the
// result, and get rethrows any exception the coroutine threw.
template <class T> T runToCompletion(asio::awaitable<T> awaitable) {
    asio::io_context io;
    auto result = asio::co_spawn(io, std::move(awaitable), asio::use_future);
    io.run();
    return result.get();
}

/// The real guard, except that 127.0.0.1 on `port` may be reached.
std::function<bool(const sockaddr&)> guardAllowing(std::uint16_t port) {
    return [port](const sockaddr& address) {
        return isBlockedAddress(address) && !isLoopbackPort(address, port);
    };
}

// The search resumes after the inserted text, so occurrences inside to are never replaced again.
// For example, "{site}/{site}" with 8080 becomes "8080/8080".
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

/// Two servers: `site` answers by path and is the only one the guard lets through; `inside` stands
/// for an internal service and must never see a connection. "links.postlark.dev" reaches the site
/// and "inside.postlark.dev" the inside server, both as 127.0.0.1.
class LinkCheckerServers : public testing::Test {
protected:
    /// `text` with {site} and {inside} replaced by the servers' ports.
    std::string withPorts(const std::string& text) const {
        // Ports are digits only, so the first replacement cannot create an {inside} for the second
        // one to find.
        return replaced(replaced(text, "{site}", std::to_string(site.port())), "{inside}",
                        std::to_string(inside.port()));
    }

    // Routes by request target only. HEAD and GET answer differently just on the paths that test
    // falling back from HEAD to GET.
    LocalHTTPServer::Reply answer(const LocalHTTPServer::Request& request) const {
        using Reply = LocalHTTPServer::Reply;
        const std::string& path = request.target;
        const bool head = request.method == "HEAD";
        if (path == "/ok")
            return Reply::withStatus(200, "fine");
        if (path == "/head-405")
            return head ? Reply::withStatus(405) : Reply::withStatus(200, "body after all");
        if (path == "/head-501")
            return head ? Reply::withStatus(501) : Reply::silent();
        if (path == "/endless")
            return head ? Reply::withStatus(405) : Reply::endless();
        if (path == "/teapot")
            return Reply::withStatus(418, "short and stout");
        if (path == "/empty")
            return Reply::withStatus(204);
        if (path == "/moved")
            return Reply::redirect(301, "/ok");
        if (path == "/moved-to-405")
            return Reply::redirect(301, "/head-405");
        // Redirects to a non-HTTP scheme, which the RedirectToFtp row expects the checker not to
        // follow.
        if (path == "/to-ftp")
            return Reply::redirect(302, "ftp://files.postlark.dev/file");
        if (path.starts_with("/hop/")) {
            // /hop/N redirects to /hop/N-1 until /hop/0 answers 200, so /hop/10 takes ten
            // redirects and eleven requests.
            int left = std::stoi(path.substr(5));
            return left == 0 ? Reply::withStatus(200)
                             : Reply::redirect(302, "/hop/" + std::to_string(left - 1));
        }
        if (path.starts_with("/to?"))
            return Reply::redirect(302, withPorts(path.substr(4)));
        return Reply::withStatus(404);
    }

    // site and inside are declared before checker, so both are running with their ports known when
    // checker's initialiser calls options.
    LocalHTTPServer site{[this](const LocalHTTPServer::Request& request) { return answer(request); }};
    LocalHTTPServer inside{
        [](const LocalHTTPServer::Request&) { return LocalHTTPServer::Reply::withStatus(200); }};
    /// A checker that reaches both servers by their names and gives each request `timeout`.
    LinkChecker::Options options(std::chrono::milliseconds timeout) const {
        return {guardAllowing(site.port()),
                timeout,
                {"links.postlark.dev:" + std::to_string(site.port()) + ":127.0.0.1",
                 "inside.postlark.dev:" + std::to_string(inside.port()) + ":127.0.0.1"}};
    }

    // Generous, so that ten hops on a busy machine finish; only a row that expects the time-out
    // waits for a short one.
    LinkChecker checker{options(std::chrono::seconds(60))};
};

// One link to check. The status matcher allows exact text or a substring. statusCode is 451 for a
// blocked address and 0 for rows that fail without any HTTP status. siteRequests lists "METHOD
// target" in the order site must see them.
struct CheckRow {
    const char* name;
    std::string link; // with {site} and {inside} for the ports
    bool follow;
    testing::Matcher<const std::string&> status;
    int statusCode;
    std::vector<std::string> siteRequests;
    /// The server stays silent: the request must end by the checker's time-out.
    bool timesOut = false;
};

void PrintTo(const CheckRow& row, std::ostream* out) {
    *out << row.name << " " << row.link;
}

// Lists HEAD requests from /hop/from down to /hop/to inclusive, in the order the hops are visited;
// heads(11, 1) gives eleven entries.
std::vector<std::string> heads(int from, int to) {
    std::vector<std::string> requests;
    for (int hop = from; hop >= to; --hop)
        requests.push_back("HEAD /hop/" + std::to_string(hop));
    return requests;
}

const char* const blocked = "Blocked private/reserved address";
const char* const siteURL = "http://links.postlark.dev:{site}";

// ElevenHopsTooMany expects heads(11, 1), because the checker stops after ten redirects and /hop/0
// is never requested. FollowedToMethodNotAllowedThenGetFromTheStart shows the GET retry restarting
// at the original link and following the redirect again. In the RedirectTo rows, site sees the
// HEAD, but every loopback spelling of the redirect target is refused with 451. A link that names
// a loopback address directly never reaches site at all.
std::vector<CheckRow> checkRows() {
    const std::string s = siteURL;
    return {
        {"HeadOK", s + "/ok", false, "OK", 200, {"HEAD /ok"}},
        {"MethodNotAllowedThenGet", s + "/head-405", false, "OK", 200, {"HEAD /head-405", "GET /head-405"}},
        {"NotImplementedThenGetTimesOut",
         s + "/head-501",
         false,
         HasSubstr("timed out"),
         0,
         {"HEAD /head-501", "GET /head-501"},
         true},
        {"Teapot", s + "/teapot", false, "HTTP 418", 418, {"HEAD /teapot"}},
        {"NoContent", s + "/empty", true, "No Content", 204, {"HEAD /empty"}},
        {"MovedNotFollowed", s + "/moved", false, "Moved Permanently", 301, {"HEAD /moved"}},
        {"MovedFollowed", s + "/moved", true, "OK", 200, {"HEAD /moved", "HEAD /ok"}},
        {"FollowedToMethodNotAllowedThenGetFromTheStart",
         s + "/moved-to-405",
         true,
         "OK",
         200,
         {"HEAD /moved-to-405", "HEAD /head-405", "GET /moved-to-405", "GET /head-405"}},
        {"TenHopsFollowed", s + "/hop/10", true, "OK", 200, heads(10, 0)},
        {"ElevenHopsTooMany", s + "/hop/11", true, "Number of redirects hit maximum amount", 0, heads(11, 1)},
        {"RedirectToFtp", s + "/to-ftp", true, HasSubstr("ftp"), 0, {"HEAD /to-ftp"}},
        {"RedirectToLoopback",
         s + "/to?http://127.0.0.1:{inside}/",
         true,
         blocked,
         451,
         {"HEAD /to?http://127.0.0.1:{inside}/"}},
        {"RedirectToHexLoopback",
         s + "/to?http://0x7f.1:{inside}/",
         true,
         blocked,
         451,
         {"HEAD /to?http://0x7f.1:{inside}/"}},
        {"RedirectToDecimalLoopback",
         s + "/to?http://2130706433:{inside}/",
         true,
         blocked,
         451,
         {"HEAD /to?http://2130706433:{inside}/"}},
        {"RedirectToShortLoopback",
         s + "/to?http://127.1:{inside}/",
         true,
         blocked,
         451,
         {"HEAD /to?http://127.1:{inside}/"}},
        {"RedirectToMappedLoopback",
         s + "/to?http://[::ffff:127.0.0.1]:{inside}/",
         true,
         blocked,
         451,
         {"HEAD /to?http://[::ffff:127.0.0.1]:{inside}/"}},
        {"RedirectToNameOfLoopback",
         s + "/to?http://inside.postlark.dev:{inside}/",
         true,
         blocked,
         451,
         {"HEAD /to?http://inside.postlark.dev:{inside}/"}},
        {"RedirectNotFollowedIsTheAnswer",
         s + "/to?http://127.0.0.1:{inside}/",
         false,
         "Found",
         302,
         {"HEAD /to?http://127.0.0.1:{inside}/"}},
        {"NameOfLoopback", "http://inside.postlark.dev:{inside}/", false, blocked, 451, {}},
        {"MappedLiteral", "http://[::ffff:127.0.0.1]:{site}/ok", false, blocked, 451, {}},
        {"LoopbackText", "http://127.0.0.1:{site}/ok", false, blocked, 451, {}},
        {"LocalhostText", "http://LOCALHOST:{site}/ok", false, blocked, 451, {}},
        {"NoHost", "http://", false, "Invalid URL", 0, {}},
        {"EmptyAuthority", "http:///x", false, "Invalid URL", 0, {}},
        {"NoAuthority", "http:/links.postlark.dev/ok", false, "Invalid URL", 0, {}},
        {"SpaceInHost", "http://links.postlark .dev/", false, "Invalid URL", 0, {}},
    };
}

class CheckLink : public LinkCheckerServers, public testing::WithParamInterface<CheckRow> {};

TEST_P(CheckLink, ReportsTheRowAndTouchesOnlyWhatItMay) {
    const CheckRow& row = GetParam();
    const std::string link = withPorts(row.link);
    // A two-second checker for the rows that must end by time-out; the other rows use the
    // fixture's sixty-second one.
    LinkChecker impatient(options(std::chrono::seconds(2)));
    CorvaneLinkCheck::Link result =
        runToCompletion((row.timesOut ? impatient : checker).checkLink(link, row.follow));
    EXPECT_THAT(result.status, row.status);
    EXPECT_EQ(result.statusCode, row.statusCode);
    // The reported url must be the link exactly as passed in.
    EXPECT_EQ(result.url, link);
    std::vector<std::string> expected;
    for (const std::string& request : row.siteRequests)
        expected.push_back(withPorts(request));
    EXPECT_THAT(site.requests(), ElementsAreArray(expected));
    // Checked in every row: no path, redirect or spelling may reach the internal service.
    EXPECT_EQ(inside.connections(), 0u) << "the internal service was reached";
}

INSTANTIATE_TEST_SUITE_P(Links, CheckLink, testing::ValuesIn(checkRows()),
                         [](const testing::TestParamInfo<CheckRow>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(LinkCheckerServers, GetStopsReadingOnceTheStatusIsKnown) {
    const std::string link = withPorts(std::string(siteURL) + "/endless");
    CorvaneLinkCheck::Link result = runToCompletion(checker.checkLink(link, false));
    EXPECT_EQ(result.status, "OK");
    EXPECT_EQ(result.statusCode, 200);
    site.waitUntilIdle();
    // What the socket buffers take before the server notices the closed connection; reading the
    // body until the time-out would take hundreds of megabytes.
    EXPECT_LT(site.endlessBytesSent(), 32u * 1024 * 1024);
}

// The counting guard refuses every address, yet it must never be called: each 10.0.0.x link is
// expected to be refused as blocked before any connection is attempted.
TEST_F(LinkCheckerServers, ChecksFiftyLinksAndLeavesTheRestUnchecked) {
    std::vector<std::string> links;
    for (int i = 0; i < 60; ++i)
        links.push_back(withPorts("http://10.0.0." + std::to_string(i) + ":{site}/ok"));
    std::atomic<int> connectAttempts = 0;
    LinkChecker counting(LinkChecker::Options{
        [&](const sockaddr&) { return ++connectAttempts, true; }, std::chrono::milliseconds(500), {}});
    CorvaneLinkCheck check(runToCompletion(counting.checkLinks(links, true)));
    ASSERT_EQ(check.links.size(), 60u);
    for (std::size_t i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(check.links[i].url, links[i]);
        // Only the first fifty links are checked. The other ten come back as "Not checked" with
        // code 0 and do not count as errors.
        EXPECT_EQ(check.links[i].status, i < 50 ? blocked : "Not checked");
        EXPECT_EQ(check.links[i].statusCode, i < 50 ? 451 : 0);
    }
    EXPECT_EQ(check.errors, 50);
    EXPECT_EQ(connectAttempts, 0);
    EXPECT_EQ(site.connections(), 0u);
    // An empty list gives an empty result.
    EXPECT_THAT(runToCompletion(checker.checkLinks({}, false)), IsEmpty());
}

// The invalid URL in the middle keeps its place, and the site's log shows the two valid links
// requested in order.
TEST_F(LinkCheckerServers, RowsComeInTheOrderGiven) {
    const std::vector<std::string> links = {withPorts(std::string(siteURL) + "/teapot"), "http://",
                                            withPorts(std::string(siteURL) + "/ok")};
    auto rows = runToCompletion(checker.checkLinks(links, false));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (CorvaneLinkCheck::Link{"HTTP 418", 418, links[0]}));
    EXPECT_EQ(rows[1], (CorvaneLinkCheck::Link{"Invalid URL", 0, links[1]}));
    EXPECT_EQ(rows[2], (CorvaneLinkCheck::Link{"OK", 200, links[2]}));
    EXPECT_THAT(site.requests(), ElementsAreArray({"HEAD /teapot", "HEAD /ok"})) << "one after the other";
}

// Checks waiting on the network hold no pool thread: with more of them pending than the pool has
// threads, a task posted to the pool still runs before any of them ends.
TEST(LinkCheckerThreads, PendingChecksLeaveThePoolFree) {
    LocalHTTPServer silent([](const LocalHTTPServer::Request&) { return LocalHTTPServer::Reply::silent(); });
    LinkChecker checker(
        LinkChecker::Options{guardAllowing(silent.port()),
                             std::chrono::seconds(30),
                             {"silent.postlark.dev:" + std::to_string(silent.port()) + ":127.0.0.1"}});
    // hardware_concurrency may return 0, so at least 4 is used; checks then exceeds poolThreads by
    // two.
    const std::size_t poolThreads = std::max(4u, std::thread::hardware_concurrency());
    const std::size_t checks = poolThreads + 2;
    const std::string link = "http://silent.postlark.dev:" + std::to_string(silent.port()) + "/";

    // Shared with the completion handlers, which may still be returning when the test goes on.
    struct Progress {
        std::mutex mutex;
        std::condition_variable changed;
        // Counts completed checks under mutex; changed is notified on each increment.
        std::size_t finished = 0;
    };
    auto progress = std::make_shared<Progress>();
    for (std::size_t i = 0; i < checks; ++i)
        asio::co_spawn(sharedTaskPool(), checker.checkLink(link, false),
                       [progress](std::exception_ptr, CorvaneLinkCheck::Link) {
                           std::lock_guard lock(progress->mutex);
                           ++progress->finished;
                           progress->changed.notify_all();
                       });
    // The probe is posted only after every check has connected, so all of them are pending on the
    // network when it runs.
    silent.waitForConnections(checks);

    std::promise<std::size_t> finishedWhenTaskRan;
    asio::post(sharedTaskPool(), [&] {
        std::lock_guard lock(progress->mutex);
        finishedWhenTaskRan.set_value(progress->finished);
    });
    // A count of 0 shows the probe ran while every check was still waiting on the silent server.
    EXPECT_EQ(finishedWhenTaskRan.get_future().get(), 0u);

    // Stopping the server lets the pending checks end. The test then waits for every handler, so
    // no check is still running when checker and silent leave scope.
    silent.stop();
    std::unique_lock lock(progress->mutex);
    progress->changed.wait(lock, [&] { return progress->finished == checks; });
}

} // namespace
} // namespace postlark
