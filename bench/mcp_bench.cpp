// mcp_bench.cpp - the agent endpoint: a 10 MB tools/call body read and written, and /mcp over keep-alive.
//
// Usage: mcp_bench [megabytes=10] [seconds=3] [connections=8]
// Part one reads a tools/call body whose send_message html is `megabytes` MB (JSON-RPC
// classification into a JSON value), writes the parsed arguments back as JSON text, and answers
// the whole body through the endpoint; each with MB/s and the peak resident memory it added.
// Part two starts the HTTP API listener on a free loopback port and posts ping and tools/list to
// /mcp from `connections` threads, each holding one keep-alive connection.
// Build in Release with -DPOSTLARK_BENCH=ON -DPOSTLARK_SANITIZE=OFF.
#include "BenchHTTPClient.hpp"
#include "BenchProcess.hpp"

#include "agent/JSONRPC.hpp"
#include "agent/MCPEndpoint.hpp"
#include "model/ServerConfiguration.hpp"
#include "server/HTTPAPIServer.hpp"
#include "store/EmailStorage.hpp"
#include "waiting/MessageArrivalBus.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using postlark::JSONRPC;
using postlark::JSONValue;

/// Resets the peak resident size to the current one, so a phase's peak can be read afterwards.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

/// Runs `work` `rounds` times; prints MB/s over `bytes` per round and the peak memory above the
/// resident size at the start.
void measure(const char* name, std::size_t bytes, int rounds, const std::function<void()>& work) {
    resetPeak();
    long baseline = postlark::bench::statusFigure("VmRSS");
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i)
        work();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    double megabytes = static_cast<double>(bytes) * rounds / 1e6;
    std::printf("%-48s %9.1f MB/s %9.1f ms/round  peak +%6.1f MB\n", name, megabytes / seconds,
                seconds * 1000 / rounds,
                static_cast<double>(postlark::bench::statusFigure("VmHWM") - baseline) / 1024);
}

std::string toolCallBody(std::size_t htmlBytes) {
    std::string html = "<html><body>";
    const std::string paragraph =
        "<p>Your order <b>#1234</b> has shipped &amp; will arrive \"soon\" \xE2\x80\x94 "
        "<a href=\"https://shop.test/track?id=1234&amp;t=x\">track it</a></p>\n";
    while (html.size() + paragraph.size() < htmlBytes)
        html += paragraph;
    html += "</body></html>";
    auto arguments = JSONValue::object({
        {"to", JSONValue::strings({"buyer@example.test"})},
        {"subject", "Your order has shipped"},
        {"html", html},
        {"mailbox", "bench"},
    });
    return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"send_message","arguments":)" +
           arguments.encoded() + "}}";
}

std::string postRequest(const std::string& body) {
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 10;
    double seconds = argc > 2 ? std::stod(argv[2]) : 3.0;
    int connections = argc > 3 ? std::stoi(argv[3]) : 8;

    auto root = fs::temp_directory_path() / ("postlark-mcp-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    int status = 0;
    try {
        const std::string body = toolCallBody(megabytes * 1000 * 1000);
        std::printf("tools/call body: %zu bytes\n\n", body.size());
        const int rounds = 10;

        measure("read: JSONRPC::parse", body.size(), rounds, [&] {
            auto incoming = JSONRPC::parse(body);
            if (!std::holds_alternative<JSONRPC::Request>(incoming))
                throw std::runtime_error("body not read as a request");
        });
        auto incoming = JSONRPC::parse(body);
        const JSONValue arguments = *std::get<JSONRPC::Request>(incoming).params.member("arguments");
        measure("write: JSONValue::encoded of the arguments", arguments.encoded().size(), rounds, [&] {
            if (arguments.encoded().empty())
                throw std::runtime_error("nothing written");
        });

        auto storage = std::make_shared<postlark::EmailStorage>(root / "store");
        auto bus = std::make_shared<postlark::MessageArrivalBus>();
        const postlark::MCPEndpoint endpoint{
            postlark::MCPDispatcher{postlark::MCPToolRunner{nullptr, bus, [] { return std::int64_t{0}; }},
                                    std::make_shared<postlark::MCPSessionStore>(), "1.0"},
            postlark::MessageWaiter(storage, bus),
        };
        measure("endpoint: MCPEndpoint::handlePost", body.size(), rounds, [&] {
            asio::io_context loop;
            asio::co_spawn(loop, endpoint.handlePost(body), [](std::exception_ptr, postlark::APIResponse) {});
            loop.run();
        });

        postlark::HTTPAPIServer server(storage);
        postlark::ServerConfiguration configuration;
        configuration.apiPort = 0;
        server.start(configuration);
        auto port = *server.boundPort();
        std::printf("\nPOST /mcp, %d keep-alive connections, %.1f s each (after 0.3 s warm-up), port %u\n",
                    connections, seconds, port);
        std::printf("%-16s %10s %9s %9s %9s %9s %10s\n", "method", "req/s", "p50 us", "p90 us", "p99 us",
                    "max us", "reply B");
        for (const char* method : {"ping", "tools/list"}) {
            std::string request =
                postRequest(std::string(R"({"jsonrpc":"2.0","id":1,"method":")") + method + "\"}");
            auto result = postlark::bench::drive(
                port, [&](std::size_t) { return request; }, connections, seconds);
            std::printf("%-16s %10.0f %9.0f %9.0f %9.0f %9.0f %10zu\n", method,
                        static_cast<double>(result.requests) / seconds,
                        postlark::bench::percentile(result.latenciesMicros, 0.5),
                        postlark::bench::percentile(result.latenciesMicros, 0.9),
                        postlark::bench::percentile(result.latenciesMicros, 0.99),
                        result.latenciesMicros.empty() ? 0.0 : result.latenciesMicros.back(),
                        result.requests ? result.bodyBytes / result.requests : 0);
        }
        if (argc > 4) {
            // Keeps the listener up for an outside load generator: mcp_bench 10 3 8 <seconds>.
            std::printf("\nlistening on 127.0.0.1:%u for %s s\n", port, argv[4]);
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(argv[4])));
        }
        server.stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mcp_bench: %s\n", error.what());
        status = 1;
    }
    fs::remove_all(root);
    return status;
}
