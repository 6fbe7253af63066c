// send_bench.cpp - send requests: composing rate, send rate and latency through the store, and the
// peak memory of one 50 MiB attachment.
//
// Usage: send_bench                 rates and latencies (2 KB text and HTML, 1 MB attachment)
//        send_bench --rss50 decode  peak RSS of decoding a request with a 50 MiB attachment
//        send_bench --rss50 build   the same, decoding and composing
//        send_bench --rss50 send    the same request through the whole send logic and the store
// Each run uses a fresh store under $TMPDIR, removed afterwards. Build in Release with
// -DPOSTLARK_BENCH=ON -DPOSTLARK_SANITIZE=OFF.
#include "BenchTiming.hpp"

#include "compat/CorvaneSend.hpp"
#include "compose/APIContext.hpp"
#include "compose/CorvaneMessageBuilder.hpp"
#include "compose/CorvaneSendRequest.hpp"
#include "text/Base64.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using postlark::bench::Clock;
using postlark::bench::secondsSince;
using namespace postlark;

// Measures the send path at three depths: decoding a JSON send request, decoding and composing it
// into a raw message, and handling it end to end through CorvaneSend into an EmailStorage in a
// temporary directory. Each request is built in memory before any timing starts, either a
// text-and-HTML message of about 2 KB or one carrying a base64 attachment of random bytes. The
// rate runs repeat a request many times and print requests per second and latency percentiles. The
// --rss50 mode reads the process's peak resident set before and after one 50 MiB request and
// prints the growth.
double peakRSSMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Each generator draw fills eight bytes, and the last copy is clipped to what remains, so for size
// 10 the second draw writes only 2 bytes. The same seed always gives the same bytes.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t value = random();
        std::memcpy(bytes.data() + i, &value, std::min<std::size_t>(8, size - i));
    }
    return bytes;
}

/// About 2 KB of text and HTML with a few recipients and tags.
std::string smallRequest() {
    // Lines are appended until the part passes 1000 characters, so each part ends somewhat above
    // 1000 bytes. The text lines end in a JSON escape for the newline rather than a raw newline,
    // because they go into a JSON string without escaping.
    std::string text;
    while (text.size() < 1000)
        text += "Your order 4711 has shipped and will arrive on Tuesday between 9 and 12.\\n";
    std::string html;
    while (html.size() < 1000)
        html += "<p>Your order <b>4711</b> has shipped &mdash; arriving Tuesday.</p>";
    // Text and HTML are spliced into the JSON literal as they are, which works only because
    // neither contains a quote or a raw control character.
    return R"({"From":{"Name":"Shop","Email":"shop@example.com"},"To":["Ann <ann@example.com>"],)"
           R"("Cc":[{"Email":"ops@example.com"}],"Subject":"Your order has shipped","Tags":["orders","shipping"],)"
           R"("Headers":{"X-Campaign":"autumn"},"Text":")" +
           text + R"(","HTML":")" + html + R"("})";
}

/// A request with one attachment of `size` random bytes, written straight into the body so that
/// making it costs no more memory than the body itself.
std::string attachmentRequest(std::size_t size) {
    std::string body =
        R"({"From":"a@example.com","To":["b@example.com"],"Subject":"File","Text":"Attached.",)"
        R"("Attachments":[{"Filename":"data.bin","Content":")";
    // Reserves the full base64 length up front so that appending never reallocates and the peak
    // holds one body rather than a body and its grown copy. For 50 MiB: (52428800 + 2) / 3 * 4 =
    // 69905068 characters, plus 16 for the closing.
    body.reserve(body.size() + (size + 2) / 3 * 4 + 16);
    // The 3 MiB piece size is a multiple of three, so no piece's base64 needs padding except
    // possibly the last, and the pieces join into one valid encoding. Seeding each piece by its
    // offset makes the pieces differ.
    const std::size_t chunk = 3 * 1024 * 1024;
    for (std::size_t done = 0; done < size; done += chunk)
        body += encodeBase64(randomBytes(std::min(chunk, size - done), static_cast<unsigned>(done)));
    body += R"("}]})";
    return body;
}

// Owns a directory made by mkdtemp under the system temp path and deletes it with all its contents
// at scope exit. A failure to create it ends the process; a failure to delete is ignored through
// the error_code overload.
struct TemporaryStore {
    fs::path root;
    TemporaryStore() {
        std::string pattern = (fs::temp_directory_path() / "postlark-send-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root = pattern;
    }
    ~TemporaryStore() {
        std::error_code error;
        fs::remove_all(root, error);
    }
};

// Decodes and composes one request and discards the result. A request that fails to decode, or an
// empty raw output, exits the process, so a timing loop never counts a request that did no work.
void build(const std::string& body) {
    auto request = CorvaneSendRequest::parse(body);
    if (!request) {
        std::fprintf(stderr, "request does not decode\n");
        std::exit(1);
    }
    ComposedMessage composed =
        CorvaneMessageBuilder::build(std::move(*request), UUID::random(), Date::now(), "api");
    if (composed.raw.empty())
        std::exit(1);
}

void composeRate(const char* label, const std::string& body, int count) {
    // One untimed call first keeps the one-off costs of the first request out of the measured
    // rate.
    build(body);
    auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        build(body);
    const double elapsed = secondsSince(start);
    // MB/s counts JSON input. For example, 200 requests of a 1.4 MB body in 0.5 s give 560 MB/s.
    std::printf("compose %-22s %8.0f req/s  %9.1f us/req  %7.1f MB/s of JSON\n", label, count / elapsed,
                elapsed * 1e6 / count, count * body.size() / elapsed / 1e6);
}

void sendRate(const char* label, const std::string& body, int count) {
    // Each call gets its own empty store, so the two sendRate runs never see each other's
    // messages.
    TemporaryStore store;
    auto storage = std::make_shared<EmailStorage>(store.root / "store");
    APIContext context(storage, 1025, "1.0", nullptr, nullptr);
    std::vector<double> latencies;
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        auto one = Clock::now();
        CorvaneSend::Outcome outcome = CorvaneSend::handle(context, body);
        // The latency, in milliseconds, covers only the handle call. A non-200 outcome prints the
        // response body and exits.
        latencies.push_back(secondsSince(one) * 1e3);
        if (outcome.status != 200) {
            std::fprintf(stderr, "send failed: %s\n", outcome.body.dump().c_str());
            std::exit(1);
        }
    }
    const double elapsed = secondsSince(start);
    std::sort(latencies.begin(), latencies.end());
    // Percentiles are taken by index into the sorted list: with 100 samples, p50 is element 50 and
    // p99 is element 99, the largest.
    std::printf("send    %-22s %8.0f req/s  p50 %7.2f ms  p99 %7.2f ms\n", label, count / elapsed,
                latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100]);
}

int peakRSS(const char* mode) {
    const std::size_t size = 50u * 1024 * 1024;
    std::string body = attachmentRequest(size);
    // ru_maxrss only grows, so this baseline already includes the body and the work that built it.
    // The final peak minus the baseline is what the chosen mode added on top.
    const double baseline = peakRSSMiB();
    std::printf("50 MiB attachment: JSON body %.1f MB, peak RSS with the body made %.1f MiB\n",
                body.size() / 1e6, baseline);
    auto start = Clock::now();
    // Any mode other than decode or build runs the full send path against a fresh store.
    if (std::strcmp(mode, "decode") == 0) {
        if (!CorvaneSendRequest::parse(body))
            return 1;
    } else if (std::strcmp(mode, "build") == 0) {
        build(body);
    } else {
        TemporaryStore store;
        auto storage = std::make_shared<EmailStorage>(store.root / "store");
        APIContext context(storage, 1025, "1.0", nullptr, nullptr);
        CorvaneSend::Outcome outcome = CorvaneSend::handle(context, body);
        if (outcome.status != 200) {
            std::fprintf(stderr, "send failed: %s\n", outcome.body.dump().c_str());
            return 1;
        }
    }
    const double peak = peakRSSMiB();
    std::printf("%s: %.2f s, peak RSS %.1f MiB (%.1f MiB above the body)\n", mode, secondsSince(start), peak,
                peak - baseline);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Only the exact form --rss50 MODE takes the memory path; any other arguments run the rate
    // benchmarks.
    if (argc == 3 && std::strcmp(argv[1], "--rss50") == 0)
        return peakRSS(argv[2]);
    const std::string small = smallRequest();
    const std::string large = attachmentRequest(1024 * 1024);
    std::printf("request sizes: %zu bytes, %zu bytes\n", small.size(), large.size());
    composeRate("2 KB text+HTML", small, 20000);
    composeRate("1 MB attachment", large, 200);
    sendRate("2 KB text+HTML", small, 2000);
    sendRate("1 MB attachment", large, 100);
    return 0;
}
