// FeedFetcher.cpp - one capped HTTP GET for the maker's documents and icons.
#include "TamberChangelog/FeedFetcher.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tamber {

namespace {

constexpr std::size_t mebibyte = 1024 * 1024;

// Lets unique_ptr call curl_easy_cleanup on every return path of fetch.
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

/// What the callbacks share with the fetch while curl_easy_perform runs on this thread.
struct Transfer {
    std::string body;
    // This is the ceiling on body bytes. collectBody never lets body.size() exceed it, so maxBytes
    // - body.size() cannot wrap.
    std::size_t maxBytes = 0;
    bool overCap = false;
    // Null when the caller gave no flag; checkCancel then never aborts.
    const std::atomic<bool>* cancel = nullptr;
};

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // A chunk that would pass the cap is rejected whole. With a 2 MiB cap and 2,097,000 bytes
    // held, only 152 bytes remain, so a 1,000-byte chunk sets overCap.
    if (bytes > transfer->maxBytes - transfer->body.size()) {
        transfer->overCap = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    transfer->body.append(data, bytes);
    return bytes;
}

int checkCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    // A nonzero return makes curl abort with CURLE_ABORTED_BY_CALLBACK, which fetch reports as
    // cancelled. The flag is checked only on curl's progress calls.
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

void initializeCurlOnce() {
    // curl_global_init is thread-safe in the libcurl this builds against (7.84 and later), and
    // calling it more than once only counts references; once is enough.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString sizeText(std::size_t bytes) {
    // Whole mebibytes print as such and other sizes in bytes: 2097152 gives "2 MiB", and 1572864
    // gives "1572864 bytes".
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return QStringLiteral("%1 MiB").arg(bytes / mebibyte);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

FeedFetcher::Limits FeedFetcher::changelogLimits() {
    // The changelog document gets two mebibytes, 60 seconds and 5 redirects.
    return {2 * mebibyte, std::chrono::seconds(60), 5};
}

FeedFetcher::Limits FeedFetcher::catalogueLimits() {
    return {mebibyte, std::chrono::seconds(10), 5};
}

FeedFetcher::FetchResult FeedFetcher::fetch(const QUrl& url, const Limits& limits, const CancelFlag& cancel) {
    initializeCurlOnce();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    // Both failures return before any transfer starts, and the deleter releases easy.
    if (!easy)
        return {false, {}, tr("The download could not be started.")};
    if (!url.isValid() || url.isRelative())
        return {false, {}, tr("The address is not a valid URL.")};

    Transfer transfer;
    transfer.maxBytes = limits.maxBytes;
    transfer.cancel = cancel.get();
    const QByteArray address = url.toEncoded();
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    // Only http and https are allowed, both for the first request and for every redirect target,
    // so a redirect to another scheme fails as an unsupported protocol.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // NOSIGNAL keeps curl from using signals for its timeouts, as needed when fetch runs on a pool
    // thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTime.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // Progress must be enabled, or curl never calls checkCancel.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &checkCancel);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK)
        return {true, std::move(transfer.body), {}};
    // overCap is checked before the switch because curl reports the rejected chunk only as a write
    // error, which would otherwise get the generic sentence.
    if (transfer.overCap)
        return {false, {}, tr("The response is larger than %1.").arg(sizeText(limits.maxBytes))};
    switch (result) {
    case CURLE_ABORTED_BY_CALLBACK:
        return {false, {}, tr("The download was cancelled.")};
    case CURLE_UNSUPPORTED_PROTOCOL:
        return {false, {}, tr("The address does not use http or https.")};
    case CURLE_URL_MALFORMAT:
        return {false, {}, tr("The address is not a valid URL.")};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {false, {}, tr("A server with the specified host name could not be found.")};
    case CURLE_COULDNT_CONNECT:
        return {false, {}, tr("Could not connect to the server.")};
    case CURLE_OPERATION_TIMEDOUT:
        return {false, {}, tr("The request timed out.")};
    case CURLE_TOO_MANY_REDIRECTS:
        return {false, {}, tr("The server redirected too many times.")};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return {false, {}, tr("A secure connection to the server could not be made.")};
    // Any other code is named in the sentence with curl's own description of it.
    default:
        return {
            false, {}, tr("The download failed (%1).").arg(QString::fromUtf8(curl_easy_strerror(result)))};
    }
}

} // namespace tamber
