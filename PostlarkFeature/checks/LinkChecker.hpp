// LinkChecker.hpp - fetches links (HEAD, then GET on 405 or 501) and reports one row per link.
#pragma once

#include "checks/AddressGuard.hpp"
#include "checks/CorvaneLinkCheck.hpp"
#include "checks/CurlTransferLoop.hpp"

#include <asio/awaitable.hpp>

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace postlark {

/// Checks links over HTTP and HTTPS with libcurl. A link whose host text `isBlockedHost` refuses is
/// never requested, and every address curl is about to connect to passes the connect guard first
/// (refused before any packet leaves), so a public name resolving to a private address, a mapped
/// IPv6 literal or a redirect cannot reach internal services either. Redirects, when followed, are
/// followed here hop by hop (at most 10) with both guards on each hop.
///
/// Threading: the checks are coroutines; their transfers run on the checker's own libcurl thread and
/// each check resumes on the executor it awaited on, so no event-loop or pool thread waits on the
/// network. Any number of checks may run at once. The checker must outlive every check started on it.
/// Errors: none escape; every problem becomes the link's row.
class LinkChecker {
public:
    struct Options {
        /// True for an address that must not be connected to.
        std::function<bool(const sockaddr&)> connectGuard = isBlockedAddress;
        /// Per request (HEAD or GET), its redirect hops included.
        std::chrono::milliseconds requestTimeout{5000};
        /// CURLOPT_RESOLVE entries ("name:port:address"), for tests that reach local servers by
        /// public-looking names.
        std::vector<std::string> resolve;
    };

    /// The production options: the real address guard, 5 s, no resolve entries.
    LinkChecker();
    explicit LinkChecker(Options options);
    ~LinkChecker();

    /// The process-wide checker behind live link checks: the one `replaceShared` put in place, else
    /// one with the production options (never destroyed). Thread-safe.
    static LinkChecker& shared();
    /// For benchmarks and tests that must reach local servers; nullptr restores the production
    /// checker. The replacement must outlive every check started on it.
    static void replaceShared(LinkChecker* checker);

    /// The row of one link: "Invalid URL" (0), "Blocked private/reserved address" (451), the reason
    /// phrase of the final answer, or curl's error text (0).
    asio::awaitable<CorvaneLinkCheck::Link> checkLink(std::string url, bool followRedirects);

    /// The rows of `urls` in order: the first 50 checked one after the other, the rest "Not checked".
    asio::awaitable<std::vector<CorvaneLinkCheck::Link>> checkLinks(std::vector<std::string> urls,
                                                                    bool followRedirects);

    static constexpr std::size_t maximumLinks = 50;
    static constexpr int maximumRedirects = 10;

private:
    struct Outcome;
    class Request;

    asio::awaitable<Outcome> fetch(CURLU* link, bool head, bool followRedirects);
    asio::awaitable<Outcome> fetchOnce(Request& request);

    Options options_;
    curl_slist* resolveList_ = nullptr;
    CurlTransferLoop loop_;
};

} // namespace postlark
