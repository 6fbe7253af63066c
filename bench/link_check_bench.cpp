// link_check_bench.cpp - link extraction on a newsletter and hostile bodies; link checks against a local
// server.
#include "../tests/RepeatedText.hpp"
#include "../tests/support/LocalHTTPServer.hpp"

#include "checks/CurlGlobal.hpp"
#include "checks/LinkChecker.hpp"
#include "checks/LinkExtraction.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <benchmark/benchmark.h>

#include <netinet/in.h>

#include <string>
#include <vector>

namespace {

using namespace postlark;

/// About 100 KB of newsletter HTML: table rows with tracked links, images and entity-encoded queries.
EmailMessage newsletter() {
    std::string html = "<html><body><table>";
    std::string text;
    // Rows are appended until the HTML reaches 100 KiB. The text body grows in step, one line per
    // row.
    for (int i = 0; html.size() < 100 * 1024; ++i) {
        const std::string n = std::to_string(i);
        html += "<tr><td class=\"item\" style=\"padding:8px\"><a href=\"https://click.news.dev/t?u=" + n +
                "&amp;c=summer&amp;s=2\" data-track=\"" + n + "\">Read story " + n +
                "</a><img src=\"https://img.news.dev/" + n +
                ".png\" width=\"600\" alt=\"\"></td>"
                "<td><a href=\"mailto:editor@news.dev\">Reply</a> <a "
                "href='https://news.dev/unsubscribe'>Leave</a>"
                "</td></tr>\n";
        text += "Story " + n + ": https://click.news.dev/t?u=" + n + "&c=summer (read more).\n";
    }
    html += "</table></body></html>";
    EmailMessage message;
    message.htmlBody = std::move(html);
    message.textBody = std::move(text);
    return message;
}

EmailMessage hostile(std::string html, std::string text) {
    EmailMessage message;
    message.htmlBody = std::move(html);
    message.textBody = std::move(text);
    return message;
}

using testing_support::repeatedTo;

void runExtraction(benchmark::State& state, const EmailMessage& message) {
    // Both bodies count toward throughput, and a missing body counts as zero bytes.
    const std::size_t bytes = message.htmlBody.value_or("").size() + message.textBody.value_or("").size();
    for (auto _ : state)
        benchmark::DoNotOptimize(extractLinks(message));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

/// The hostile bodies take their size in MiB from the benchmark's argument (7 and 14: the time doubles).
std::size_t hostileSize(const benchmark::State& state) {
    // Converts MiB to bytes: an argument of 7 gives 7,340,032 bytes.
    return static_cast<std::size_t>(state.range(0)) << 20;
}

void BM_ExtractNewsletter(benchmark::State& state) {
    runExtraction(state, newsletter());
}
void BM_ExtractHugeHrefValue(benchmark::State& state) {
    // A single quoted href value that is closed, followed by an unclosed tag.
    runExtraction(state,
                  hostile("<a href=\"https://a.dev/" + std::string(hostileSize(state), 'a') + "\">", ""));
}
void BM_ExtractUnclosedHrefValue(benchmark::State& state) {
    // The href value is never closed; the rest of the body is repeatedTo's text.
    runExtraction(state, hostile("<a href=\"https://a.dev/" + repeatedTo("a b ", hostileSize(state)), ""));
}
void BM_ExtractHrefWithoutEquals(benchmark::State& state) {
    runExtraction(state, hostile(repeatedTo("href src ", hostileSize(state)), ""));
}
void BM_ExtractBareSchemeRuns(benchmark::State& state) {
    runExtraction(state, hostile("", repeatedTo("http:/https:/", hostileSize(state))));
}

/// 50 links (HEAD answered 200) per iteration; the items rate is links checked per second.
void BM_CheckFiftyLinks(benchmark::State& state) {
    LocalHTTPServer server(
        [](const LocalHTTPServer::Request&) { return LocalHTTPServer::Reply::withStatus(200); });
    const std::uint16_t port = server.port();
    LinkChecker checker(
        LinkChecker::Options{[port](const sockaddr& address) {
                                 const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
                                 return address.sa_family != AF_INET || ntohs(ipv4.sin_port) != port;
                             },
                             std::chrono::seconds(5),
                             {"links.bench.dev:" + std::to_string(port) + ":127.0.0.1"}});
    std::vector<std::string> links;
    for (int i = 0; i < 50; ++i)
        links.push_back("http://links.bench.dev:" + std::to_string(port) + "/page/" + std::to_string(i));
    for (auto _ : state) {
        // Each iteration gets a fresh io_context. run returns once the coroutine finishes, and get
        // then yields its rows.
        asio::io_context io;
        auto rows = asio::co_spawn(io, checker.checkLinks(links, true), asio::use_future);
        io.run();
        benchmark::DoNotOptimize(rows.get());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * links.size()));
}

BENCHMARK(BM_ExtractNewsletter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtractHugeHrefValue)->Arg(7)->Arg(14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractUnclosedHrefValue)->Arg(7)->Arg(14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractHrefWithoutEquals)->Arg(7)->Arg(14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractBareSchemeRuns)->Arg(7)->Arg(14)->Unit(benchmark::kMillisecond);
// Uses wall-clock time, because the checks spend their time waiting on the network rather than on
// the CPU of the benchmark thread.
BENCHMARK(BM_CheckFiftyLinks)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Curl's global setup runs once, before any benchmark creates a checker.
    initializeCurl();
    benchmark::Initialize(&argc, argv);
    // Any argument the library did not consume ends the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
