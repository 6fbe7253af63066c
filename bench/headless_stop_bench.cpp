// headless_stop_bench.cpp - how long the headless program takes from SIGTERM to its exit.
//
// Usage: headless_stop_bench [RUNS]   (default 10)
// Starts the built postlark without a display, with the HTTP API on, in folders of its own; once
// both listeners are up it sends SIGTERM and times the exit, idle and with an idle SMTP client and a
// kept-alive HTTP client connected. Build in Release with -DPOSTLARK_BENCH=ON.
#include "BenchTiming.hpp"

#include "support/FreePort.hpp"
#include "support/TemporaryDirectory.hpp"
#include "support/TestTCPClient.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace postlark;

/// How long a client waits for the greeting or the reply.
constexpr int answerTimeoutSeconds = 5;

struct Running {
    pid_t pid = -1;
    int log = -1; ///< the program's standard error
};

/// Starts postlark headless in `folder`; nothing when it does not report both listeners in time.
std::optional<Running> start(const fs::path& folder, std::uint16_t smtp, std::uint16_t api) {
    fs::create_directories(folder / "config" / "org.postlark.Postlark");
    std::ofstream(folder / "config" / "org.postlark.Postlark" / "defaults.json")
        << "{\"Postlark.Port\": " << smtp << ", \"Postlark.APIEnabled\": true, \"Postlark.APIPort\": " << api
        << "}";
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[0]);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
        ::execl(POSTLARK_EXECUTABLE, POSTLARK_EXECUTABLE, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    Running running{pid, pipeEnds[0]};
    std::string seen;
    const auto deadline = bench::Clock::now() + std::chrono::seconds(30);
    while (seen.find("HTTP API listening") == std::string::npos && bench::Clock::now() < deadline) {
        pollfd ready{running.log, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[512];
        const ssize_t got = ::read(running.log, buffer, sizeof buffer);
        if (got <= 0)
            break;
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    if (seen.find("HTTP API listening") == std::string::npos) {
        std::fprintf(stderr, "postlark did not start:\n%s\n", seen.c_str());
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return std::nullopt;
    }
    return running;
}

/// SIGTERM to exit, in milliseconds.
double stop(const Running& running) {
    const auto start = bench::Clock::now();
    ::kill(running.pid, SIGTERM);
    ::waitpid(running.pid, nullptr, 0);
    const double elapsed = bench::millisecondsSince(start);
    ::close(running.log);
    return elapsed;
}

void report(const char* name, std::vector<double> times) {
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    std::printf("%-44s runs %2zu  min %7.1f ms  median %7.1f ms  max %7.1f ms\n", name, times.size(),
                times.front(), times[times.size() / 2], times.back());
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    const testing::TemporaryDirectory scratch;
    std::vector<double> idle;
    std::vector<double> connected;
    for (int run = 0; run < runs; ++run) {
        for (bool withClients : {false, true}) {
            const std::uint16_t smtp = testing::freePort();
            const std::uint16_t api = testing::freePort();
            const auto running = start(scratch.path() / std::to_string(run), smtp, api);
            if (!running)
                return 1;
            // Clients that each read one answer (the SMTP greeting, an HTTP reply) and stay open.
            std::vector<std::unique_ptr<testing::TestTCPClient>> clients;
            if (withClients) {
                try {
                    clients.push_back(std::make_unique<testing::TestTCPClient>(smtp, answerTimeoutSeconds));
                    clients.back()->fill();
                    clients.push_back(std::make_unique<testing::TestTCPClient>(api, answerTimeoutSeconds));
                    clients.back()->trySend("GET /api/v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
                    clients.back()->fill();
                } catch (const std::system_error& error) {
                    std::fprintf(stderr, "postlark took no client: %s\n", error.what());
                    stop(*running);
                    return 1;
                }
            }
            // Whatever the start queued is done by now: the program is idle.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            (withClients ? connected : idle).push_back(stop(*running));
            clients.clear();
        }
    }
    report("SIGTERM to exit, idle", idle);
    report("SIGTERM to exit, SMTP and HTTP clients open", connected);
    return 0;
}
