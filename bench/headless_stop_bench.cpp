// headless_stop_bench.cpp - how long the headless program takes from SIGTERM to its exit.
//
// Usage: headless_stop_bench [RUNS]   (default 10)
// Starts the built postlark without a display, with the HTTP API on, in folders of its own; once
// both listeners are up it sends SIGTERM and times the exit, idle and with an idle SMTP client and a
// kept-alive HTTP client connected. Build in Release with -DPOSTLARK_BENCH=ON.
#include "BenchTiming.hpp"

#include "support/FreePort.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace postlark;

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

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// Reads what one answer sends (the SMTP greeting, an HTTP reply) and keeps the connection open.
void readSome(int fd) {
    char buffer[4096];
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 5000) > 0)
        (void)::read(fd, buffer, sizeof buffer);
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
    std::string scratch = (fs::temp_directory_path() / "postlark-stop-bench-XXXXXX").string();
    if (!::mkdtemp(scratch.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::vector<double> idle;
    std::vector<double> connected;
    for (int run = 0; run < runs; ++run) {
        for (bool withClients : {false, true}) {
            const std::uint16_t smtp = testing::freePort();
            const std::uint16_t api = testing::freePort();
            const auto running = start(fs::path(scratch) / std::to_string(run), smtp, api);
            if (!running)
                return 1;
            std::vector<int> clients;
            if (withClients) {
                clients.push_back(connectTo(smtp));
                readSome(clients.back());
                clients.push_back(connectTo(api));
                const std::string request = "GET /api/v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
                (void)::write(clients.back(), request.data(), request.size());
                readSome(clients.back());
            }
            // Whatever the start queued is done by now: the program is idle.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            (withClients ? connected : idle).push_back(stop(*running));
            for (int fd : clients)
                ::close(fd);
        }
    }
    report("SIGTERM to exit, idle", idle);
    report("SIGTERM to exit, SMTP and HTTP clients open", connected);
    fs::remove_all(scratch);
    return 0;
}
