// agent_tools_bench.cpp - the agent tools that change mail in bulk, and message injection.
//
// Usage: agent_tools_bench [messages=10000] [sends=2000]
// Stores `messages` corpus messages in a temporary store, then times one call each of mark_read,
// mark_read back to unread, set_tags, add_tags, remove_tags and delete_messages over every
// message ("all": true), and `sends` send_message calls one after another (half of them tagged).
// Build in Release with -DPOSTLARK_BENCH=ON -DPOSTLARK_SANITIZE=OFF.
#include "BenchMessages.hpp"

#include "agent/MCPToolRunner.hpp"
#include "platform/TaskPool.hpp"
#include "store/EmailStorage.hpp"
#include "store/MessageArrivalBus.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using postlark::JSONValue;
using postlark::MCPToolRunner;

// Parses the arguments text as JSON, then runs the tool on the shared task pool and blocks until
// it finishes. The future's get() rethrows any exception the tool's coroutine throws, so a failing
// call ends the benchmark.
MCPToolRunner::Result call(const MCPToolRunner& runner, const std::string& tool,
                           const std::string& arguments) {
    auto value = JSONValue::read(arguments);
    if (!value)
        throw std::runtime_error("arguments are not JSON: " + arguments);
    return asio::co_spawn(postlark::sharedTaskPool(), runner.run(tool, *value), asio::use_future).get();
}

std::string textOf(const MCPToolRunner::Result& result) {
    // Reads the first content item's "text" member, so the result must carry at least one item
    // whose text is a string.
    return *result.content.front().member("text")->asString();
}

/// Runs one call, prints its time and answer.
void timeCall(const MCPToolRunner& runner, const std::string& tool, const std::string& arguments) {
    // The timing covers JSON parsing, the pool hand-off and the tool's own work, not the printing.
    auto start = Clock::now();
    auto result = call(runner, tool, arguments);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%-16s %-44s %9.1f ms  %s\n", tool.c_str(), arguments.c_str(), ms, textOf(result).c_str());
}

} // namespace

int main(int argc, char** argv) {
    // std::stoul throws on a non-numeric argument, and nothing here catches it, so the program
    // stops before creating any directory.
    const std::size_t messages = argc > 1 ? std::stoul(argv[1]) : 10000;
    const std::size_t sends = argc > 2 ? std::stoul(argv[2]) : 2000;

    std::string pattern = (fs::temp_directory_path() / "postlark-tools-bench-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place and creates the directory, so each run gets
    // its own empty root.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    const fs::path root = pattern;
    {
        // The inner block makes the storage, context and runner go out of scope before the
        // directory they use is removed below.
        auto storage = std::make_shared<postlark::EmailStorage>(root / "store");
        for (std::size_t i = 0; i < messages; ++i) {
            auto message = postlark::bench::generateMessage(i);
            storage->store(message.raw, message.envelopeFrom, message.recipients, message.mailbox);
        }
        auto context = std::make_shared<postlark::APIContext>(storage, 1025, "1.0", nullptr, nullptr);
        auto bus = std::make_shared<postlark::MessageArrivalBus>();
        MCPToolRunner runner{context, bus, [] { return std::int64_t{8025}; }};
        std::printf("%zu messages stored\n", messages);

        // delete_messages comes last, so every earlier bulk call is timed over the full set of
        // stored messages.
        timeCall(runner, "mark_read", R"({"all":true})");
        timeCall(runner, "mark_read", R"({"all":true,"read":false})");
        timeCall(runner, "set_tags", R"({"all":true,"tags":["bench","run-1"]})");
        timeCall(runner, "add_tags", R"({"all":true,"tags":["extra"]})");
        timeCall(runner, "remove_tags", R"({"all":true,"tags":["run-1"]})");
        timeCall(runner, "delete_messages", R"({"all":true})");

        auto start = Clock::now();
        for (std::size_t i = 0; i < sends; ++i) {
            // For i = 3 this builds {"to":…,"subject":"Bench
            // 3",…,"html":"<p>Hello</p>","tags":"bench, send"}; even i leave out "tags", which
            // gives the half that are tagged.
            std::string arguments = R"({"to":"rcpt@example.test","subject":"Bench )" + std::to_string(i) +
                                    R"(","text":"Hello from the benchmark.","html":"<p>Hello</p>")" +
                                    (i % 2 ? R"(,"tags":"bench, send")" : "") + "}";
            auto result = call(runner, "send_message", arguments);
            // A tool error ends the run instead of counting toward the rate.
            if (result.isError)
                throw std::runtime_error(textOf(result));
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("send_message     %zu calls in %.2f s: %.0f calls/s\n", sends, seconds, sends / seconds);
    }
    std::error_code ignored;
    // The error_code overload reports failure instead of throwing, so a leftover directory does
    // not change the exit status.
    fs::remove_all(root, ignored);
    return 0;
}
