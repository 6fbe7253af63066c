// wake_bench.cpp - wake latency of pending waits and the CPU they cost while idle, over the whole
// backend (store, SMTP listener, HTTP API) as the application wires it.
//
// Usage: wake_bench [store-root] [messages] [waits]. The store is filled up to `messages` (default
// 100,000) once and reused by later runs on the same root. Then, twice: `waits` (default 100) wait
// route requests are left pending and allowed to finish their first look at the store; the
// first time the process CPU is then measured over five idle seconds, then one message arrives over SMTP; the
// second time one message is stored by the send route. Printed: the time from the start of that store until
// the last wait answered.
#include "BenchMessages.hpp"
#include "BenchTiming.hpp"
#include "e2e/HTTPTestClient.hpp"
#include "e2e/SMTPTestClient.hpp"
#include "inbox/InboxBackend.hpp"
#include "model/ServerConfiguration.hpp"
#include "server/HTTPAPIServer.hpp"
#include "smtp/SMTPServer.hpp"
#include "store/EmailStorage.hpp"
#include "waiting/MessageArrivalBus.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using postlark::bench::Clock;
using postlark::bench::millisecondsSince;
using postlark::testing::httpRequest;
using postlark::testing::HTTPTestConnection;

double processCPUSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& value) { return value.tv_sec + value.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// Returns once the process has used less than 5% of one processor over half a second (at most a
/// minute): pending waits have finished their first look at the store.
void settle() {
    for (int round = 0; round < 120; ++round) {
        const double before = processCPUSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (processCPUSeconds() - before < 0.025)
            return;
    }
}

/// Leaves `waits` wait requests pending and returns their connections once all are subscribed and
/// have made their first check.
std::vector<std::unique_ptr<HTTPTestConnection>> pendWaits(postlark::InboxBackend& backend,
                                                           std::uint16_t port, std::size_t waits) {
    std::vector<std::unique_ptr<HTTPTestConnection>> connections;
    for (std::size_t i = 0; i < waits; ++i) {
        connections.push_back(std::make_unique<HTTPTestConnection>(port));
        connections.back()->send(httpRequest("GET", "/api/v1/wait?timeout=120&include_existing=false", port));
    }
    while (backend.arrivals()->subscriberCount() < waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    settle();
    return connections;
}

/// Runs `store`, then reads every wait's answer; prints the time until the last one.
void measureWake(const char* what, std::vector<std::unique_ptr<HTTPTestConnection>> connections,
                 const std::function<void()>& store) {
    const auto started = Clock::now();
    store();
    const double stored = millisecondsSince(started);
    std::size_t matched = 0;
    for (auto& connection : connections) {
        auto answer = connection->read();
        matched += answer && answer->body.find("\"matched\":true") != std::string::npos ? 1 : 0;
    }
    std::printf("%s: stored after %.1f ms, last of %zu waits answered after %.1f ms (%zu matched)\n", what,
                stored, connections.size(), millisecondsSince(started), matched);
}

} // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "postlark-wake-bench";
    const std::size_t messages = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
    const std::size_t waits = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 100;

    postlark::ServerConfiguration configuration;
    configuration.port = 0;
    configuration.apiEnabled = true;
    configuration.apiPort = 0;
    postlark::InboxBackend backend(configuration, root);
    auto& storage = backend.storage();
    auto have = static_cast<std::size_t>(storage.counts(true).total);
    const auto filling = Clock::now();
    for (std::size_t i = have; i < messages; ++i) {
        auto message = postlark::bench::generateMessage(i);
        storage.store(message.raw, message.envelopeFrom, message.recipients, message.mailbox);
    }
    std::printf("%zu messages in the store (%zu added in %.1f s)\n", std::max(have, messages),
                messages > have ? messages - have : 0, millisecondsSince(filling) / 1000);

    backend.start();
    const std::uint16_t apiPort = *backend.apiServer().boundPort();
    const std::uint16_t smtpPort = backend.server().boundPort();

    auto pending = pendWaits(backend, apiPort, waits);
    constexpr double idleSeconds = 5;
    const double cpuBefore = processCPUSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    const double cpu = processCPUSeconds() - cpuBefore;
    std::printf("%zu idle waits for %.0f s: %.1f ms CPU in all, %.2f us CPU per wait per second\n", waits,
                idleSeconds, cpu * 1000, cpu * 1e6 / static_cast<double>(waits) / idleSeconds);
    measureWake("arrival over SMTP", std::move(pending),
                [&] { postlark::testing::sendOverSMTP(smtpPort, "Wake"); });

    pending = pendWaits(backend, apiPort, waits);
    measureWake("send route", std::move(pending), [&] {
        HTTPTestConnection send(apiPort);
        send.send(httpRequest("POST", "/api/v1/send", apiPort, {{"Content-Type", "application/json"}},
                              R"({"From":"a@x.test","To":["b@x.test"],"Subject":"Wake","Text":"x"})"));
        send.read();
    });
    backend.stop();
    return 0;
}
