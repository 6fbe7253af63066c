// LinkChecker.cpp - fetches links (HEAD, then GET on 405 or 501) and reports one row per link.
#include "checks/LinkChecker.hpp"

#include <asio/use_awaitable.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace postlark {

namespace {

/// The checker `replaceShared` put in place of the production one, if any.
std::atomic<LinkChecker*> sharedReplacement{nullptr};

const char* const invalidURLText = "Invalid URL";
const char* const blockedText = "Blocked private/reserved address";
const char* const notCheckedText = "Not checked";
constexpr int blockedStatusCode = 451;

struct CurlURLDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlURL = std::unique_ptr<CURLU, CurlURLDeleter>;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

/// Whether the text has a non-empty host in the RFC 3986 sense. curl is more lenient: it reads
/// "http:///x" and "http:/x" as host "x", where neither has an authority at all.
bool hasAuthorityHost(std::string_view url) {
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || url.substr(colon + 1, 2) != "//")
        return false;
    std::string_view authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (authority.starts_with('['))
        return authority.find(']') > 1;
    return !authority.substr(0, authority.find(':')).empty();
}

/// A link as curl parses it, with curl's spelling of its host: numeric IPv4 forms such as 0x7f.1,
/// 2130706433 and 127.1 all come out as 127.0.0.1, so the host text guard sees what curl will use.
struct ParsedLink {
    CurlURL url;
    std::string host;
};

std::optional<ParsedLink> parseLink(const std::string& text) {
    if (text.find('\0') != std::string::npos || !hasAuthorityHost(text))
        return std::nullopt;
    CurlURL url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* host = nullptr;
    if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return std::nullopt;
    std::string hostText = host;
    curl_free(host);
    if (hostText.empty())
        return std::nullopt;
    return ParsedLink{std::move(url), std::move(hostText)};
}

} // namespace

struct LinkChecker::Outcome {
    enum class Kind { answer, blocked, invalid, failed };
    Kind kind = Kind::failed;
    int statusCode = 0;
    std::string error;

    static Outcome answer(int code) { return {Kind::answer, code, {}}; }
    static Outcome blocked() { return {Kind::blocked, blockedStatusCode, {}}; }
    static Outcome invalid() { return {Kind::invalid, 0, {}}; }
    static Outcome failed(std::string text) { return {Kind::failed, 0, std::move(text)}; }

    CorvaneLinkCheck::Link row(std::string url) const {
        switch (kind) {
        case Kind::answer:
            return {reasonPhrase(statusCode), statusCode, std::move(url)};
        case Kind::blocked:
            return {blockedText, blockedStatusCode, std::move(url)};
        case Kind::invalid:
            return {invalidURLText, 0, std::move(url)};
        case Kind::failed:
            return {error, 0, std::move(url)};
        }
        return {error, 0, std::move(url)};
    }
};

/// One HEAD or GET with its hops: an easy handle reused for every hop, and the state its callbacks
/// write on the loop thread while the owning coroutine is suspended.
class LinkChecker::Request {
public:
    Request(const Options& options, curl_slist* resolveList, bool head)
        : easy_(curl_easy_init()), guard_(&options.connectGuard) {
        if (!easy_)
            return;
        CURL* easy = easy_.get();
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // Behind a proxy the connect guard would only see the proxy, never the link's peer.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Request::openSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Request::refuseBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        if (resolveList)
            curl_easy_setopt(easy, CURLOPT_RESOLVE, resolveList);
        if (head)
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        else
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    CURL* easy() const { return easy_.get(); }

    /// Points the handle at the next hop with what is left of the request's time.
    void prepare(CURLU* url, std::chrono::milliseconds remaining) {
        errorBuffer_[0] = '\0';
        refusedAddress_ = false;
        bodyRefused_ = false;
        curl_easy_setopt(easy_.get(), CURLOPT_CURLU, url);
        curl_easy_setopt(easy_.get(), CURLOPT_TIMEOUT_MS,
                         static_cast<long>(std::max<std::int64_t>(1, remaining.count())));
    }

    /// The outcome of the hop just performed, given curl's result.
    Outcome outcome(CURLcode result) const {
        long code = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &code);
        // A refused body means the status line and headers had arrived: that is the answer.
        if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && bodyRefused_ && code > 0))
            return Outcome::answer(static_cast<int>(code));
        if (refusedAddress_)
            return Outcome::blocked();
        return Outcome::failed(errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(result));
    }

    /// Where the 3xx answer of the hop to `hop` points, resolved against it; nothing for any other
    /// answer. curl works this out only for a transfer that ran to its end, so after a refused body
    /// (a GET answered by a redirect) the Location field is resolved here the way curl does it.
    std::optional<std::string> redirectURL(CURLU* hop) const {
        char* location = nullptr;
        if (curl_easy_getinfo(easy_.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            return std::string(location);
        long code = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &code);
        curl_header* field = nullptr;
        if (!bodyRefused_ || code < 300 || code > 399 ||
            curl_easy_header(easy_.get(), "Location", 0, CURLH_HEADER, -1, &field) != CURLHE_OK)
            return std::nullopt;
        CurlURL resolved(curl_url_dup(hop));
        char* text = nullptr;
        if (!resolved ||
            curl_url_set(resolved.get(), CURLUPART_URL, field->value,
                         CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) != CURLUE_OK ||
            curl_url_get(resolved.get(), CURLUPART_URL, &text, 0) != CURLUE_OK)
            return std::nullopt;
        std::string target = text;
        curl_free(text);
        return target;
    }

private:
    // Runs for every address curl is about to connect to, before the socket exists, so a refused
    // address never sees a packet.
    static curl_socket_t openSocket(void* data, curlsocktype, curl_sockaddr* address) {
        auto* request = static_cast<Request*>(data);
        if ((*request->guard_)(address->addr)) {
            request->refusedAddress_ = true;
            return CURL_SOCKET_BAD;
        }
        return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    // The status is known once body bytes arrive, and the body is never used: end the transfer.
    static std::size_t refuseBody(char*, std::size_t, std::size_t, void* data) {
        static_cast<Request*>(data)->bodyRefused_ = true;
        return 0;
    }

    EasyHandle easy_;
    const std::function<bool(const sockaddr&)>* guard_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    bool refusedAddress_ = false;
    bool bodyRefused_ = false;
};

LinkChecker::LinkChecker() : LinkChecker(Options{}) {}

LinkChecker::LinkChecker(Options options) : options_(std::move(options)) {
    if (!options_.connectGuard)
        options_.connectGuard = isBlockedAddress;
    for (const std::string& entry : options_.resolve)
        if (curl_slist* extended = curl_slist_append(resolveList_, entry.c_str()))
            resolveList_ = extended;
}

LinkChecker::~LinkChecker() {
    curl_slist_free_all(resolveList_);
}

LinkChecker& LinkChecker::shared() {
    if (LinkChecker* replacement = sharedReplacement.load())
        return *replacement;
    // Never destroyed: a check may still be finishing while static destructors run at exit.
    static auto* checker = new LinkChecker();
    return *checker;
}

void LinkChecker::replaceShared(LinkChecker* checker) {
    sharedReplacement.store(checker);
}

asio::awaitable<LinkChecker::Outcome> LinkChecker::fetchOnce(Request& request) {
    CURLcode result = co_await loop_.asyncPerform(request.easy(), asio::use_awaitable);
    co_return request.outcome(result);
}

asio::awaitable<LinkChecker::Outcome> LinkChecker::fetch(CURLU* link, bool head, bool followRedirects) {
    const auto deadline = std::chrono::steady_clock::now() + options_.requestTimeout;
    Request request(options_, resolveList_, head);
    CurlURL current(curl_url_dup(link));
    if (!request.easy() || !current)
        co_return Outcome::failed(curl_easy_strerror(CURLE_FAILED_INIT));
    for (int redirects = 0;; ++redirects) {
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        request.prepare(current.get(), remaining);
        Outcome outcome = co_await fetchOnce(request);
        if (!followRedirects || outcome.kind != Outcome::Kind::answer)
            co_return outcome;
        std::optional<std::string> location = request.redirectURL(current.get());
        if (!location)
            co_return outcome;
        if (redirects == maximumRedirects)
            co_return Outcome::failed(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS));
        std::optional<ParsedLink> next = parseLink(*location);
        if (!next)
            co_return Outcome::invalid();
        if (isBlockedHost(next->host))
            co_return Outcome::blocked();
        // The handle is pointed at the new URL before its next transfer, at the top of the loop.
        current = std::move(next->url);
    }
}

asio::awaitable<CorvaneLinkCheck::Link> LinkChecker::checkLink(std::string url, bool followRedirects) {
    std::optional<ParsedLink> link = parseLink(url);
    if (!link)
        co_return Outcome::invalid().row(std::move(url));
    if (isBlockedHost(link->host))
        co_return Outcome::blocked().row(std::move(url));
    Outcome outcome = co_await fetch(link->url.get(), true, followRedirects);
    if (outcome.kind == Outcome::Kind::answer && (outcome.statusCode == 405 || outcome.statusCode == 501))
        outcome = co_await fetch(link->url.get(), false, followRedirects);
    co_return outcome.row(std::move(url));
}

asio::awaitable<std::vector<CorvaneLinkCheck::Link>> LinkChecker::checkLinks(std::vector<std::string> urls,
                                                                             bool followRedirects) {
    std::vector<CorvaneLinkCheck::Link> rows;
    rows.reserve(urls.size());
    const std::size_t checked = std::min(urls.size(), maximumLinks);
    for (std::size_t i = 0; i < checked; ++i) {
        CorvaneLinkCheck::Link row = co_await checkLink(urls[i], followRedirects);
        rows.push_back(std::move(row));
    }
    for (std::size_t i = checked; i < urls.size(); ++i)
        rows.push_back({notCheckedText, 0, std::move(urls[i])});
    co_return rows;
}

} // namespace postlark
