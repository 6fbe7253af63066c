// smtp_load.cpp - load generator for the SMTP listener: messages/s, latency percentiles, server peak RSS.
//
// Usage: smtp_load [--host H --port P [--pid PID]] [--connections K] [--messages N] [--profile NAME]...
//                  [--sink PATH] [--hostile DEPTH]
// Without --port it forks a listener of its own on a temporary store (port 0) and measures that.
// Profiles: small (2 KB text), five (5 KB text), attachment (50 KB with a base64 attachment), large (1 MB).
// --sink runs each profile a second time against the smtp-sink program at PATH (a sink that
// discards mail) under the same load and prints the ratio of the two rates. --hostile sends one
// message of DEPTH nested multiparts and, while it is parsed, small messages on another connection,
// printing their latencies.
#include "inbox/InboxBackend.hpp"
#include "model/ServerConfiguration.hpp"
#include "platform/MainThread.hpp"
#include "smtp/SMTPServer.hpp"
#include "store/StoreLayout.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Drives an SMTP listener with a fixed set of message profiles over many parallel connections and
// reports throughput, latency percentiles and, when the listener's pid is known, its peak resident
// memory from /proc. Without a port, main forks a child that runs an InboxBackend on port 0 over a
// temporary store and sends the bound port back through a pipe. After each profile the store is
// counted to check that every accepted message was written. An optional sink run repeats each
// profile against an external smtp-sink to compare rates. A hostile mode times small messages
// while one deeply nested multipart message is being parsed.
struct Profile {
    std::string name;
    std::string message; // raw message, CR LF lines, dot-stuffed, without the final dot
    // The message count used when --messages is absent or not positive.
    int defaultMessages = 0;
};

// Writes 76 fill characters plus CR LF per line while a whole 78-byte line still fits, then one
// shorter line for the rest. For example, 200 bytes give two full lines (156) and a last line of
// 42 fill characters plus CR LF, 200 in all. When exactly one byte remains, the CR LF makes the
// result one byte longer.
std::string textLines(std::size_t bytes, char fill) {
    std::string body;
    while (body.size() + 78 <= bytes)
        body += std::string(76, fill) + "\r\n";
    if (body.size() < bytes)
        body +=
            std::string(bytes - body.size() - std::min<std::size_t>(2, bytes - body.size()), fill) + "\r\n";
    return body;
}

// Every profile shares the same fixed From, To, Date and Message-ID headers; only the subject and
// content type vary. The trailing blank line separates headers from body.
std::string headers(const std::string& subject, const std::string& contentType) {
    return "From: Load Test <load@example.com>\r\nTo: Receiver <rcpt@example.com>\r\nSubject: " + subject +
           "\r\nDate: Sat, 12 Dec 2026 18:00:00 +0000\r\nMessage-ID: <load@example.com>\r\nMIME-Version: "
           "1.0\r\n"
           "Content-Type: " +
           contentType + "\r\n\r\n";
}

std::vector<Profile> makeProfiles() {
    // The body size is reckoned against the headers already in message, so the whole message,
    // headers included, comes to 2048 bytes.
    Profile small{"small", headers("Small load message", "text/plain; charset=utf-8"), 20000};
    small.message += textLines(2048 - small.message.size(), 's');

    Profile five{"five", headers("Five kilobytes", "text/plain; charset=utf-8"), 20000};
    five.message += textLines(5120 - five.message.size(), 'f');

    Profile attachment{"attachment", headers("With attachment", "multipart/mixed; boundary=\"b1\""), 4000};
    attachment.message += "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the attached file.\r\n"
                          "--b1\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
                          "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\n";
    // Fixed 76-character base64 lines plus CR LF are appended while the grown message stays below
    // this target; the closing boundary follows the last line.
    const std::size_t attachmentTarget = 50 * 1024 - attachment.message.size() - 10;
    while (attachment.message.size() + 78 < attachmentTarget)
        attachment.message +=
            "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0\r\n";
    attachment.message += "--b1--\r\n";

    Profile large{"large", headers("Large message", "text/plain; charset=utf-8"), 400};
    large.message += textLines(1024 * 1024 - large.message.size(), 'l');
    return {small, five, attachment, large};
}

// A blocking TCP connection with Nagle's algorithm off, so each short command goes out at once
// instead of waiting to coalesce. A failed connect throws, as does a failed send or a connection
// that closes during a read. The destructor closes the socket.
class Client {
public:
    Client(const sockaddr_storage& address, socklen_t length) {
        fd_ = ::socket(address.ss_family, SOCK_STREAM, 0);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0)
            throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Client() { ::close(fd_); }

    // Loops until every byte is written, because send may accept only part of the data.
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("send failed");
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    /// The code of the next complete reply.
    int reply() {
        // Reads line by line from a buffer of received bytes. A line whose fourth character is a
        // dash continues a multi-line reply and is skipped; the first line without one gives the
        // three-digit code. Bytes after that line stay in buffer_ for the next call, which
        // pipelined commands rely on. For example, '250-SIZE' then '250 OK' yields 250.
        for (;;) {
            const auto lf = buffer_.find('\n');
            if (lf != std::string::npos) {
                const std::string line = buffer_.substr(0, lf + 1);
                buffer_.erase(0, lf + 1);
                if (line.size() >= 4 && line[3] == '-')
                    continue;
                return std::atoi(line.substr(0, 3).c_str());
            }
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                throw std::runtime_error("connection closed");
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_ = -1;
    std::string buffer_;
};

// Throws with the step name and the code received, which ends that connection's work in
// runProfile.
void expect(int code, int wanted, const char* step) {
    if (code != wanted)
        throw std::runtime_error(std::string(step) + " answered " + std::to_string(code));
}

struct Result {
    double seconds = 0;
    std::vector<double> latencies; // milliseconds
    int failures = 0;
};

// Starts one thread per connection, each writing only its own latency vector, so no locking is
// needed. Threads share an atomic counter and take messages from it until it passes messages, so
// faster connections send more. Each latency runs from MAIL to the reply after the final dot. The
// elapsed time also includes connecting and the greetings.
Result runProfile(const Profile& profile, const sockaddr_storage& address, socklen_t length, int connections,
                  int messages) {
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
    std::atomic<int> failures{0};
    std::atomic<int> next{0};
    // Adds the final dot line, which profile messages are stored without.
    const std::string data = profile.message + ".\r\n";
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            try {
                Client client(address, length);
                expect(client.reply(), 220, "greeting");
                client.send("EHLO load.example\r\n");
                expect(client.reply(), 250, "EHLO");
                client.send("AUTH PLAIN AGxvYWQAc2VjcmV0\r\n"); // user "load"
                const int authCode = client.reply();
                expect(authCode == 250 ? 235 : authCode, 235, "AUTH"); // a sink may answer 250
                // fetch_add hands out each index once across all threads, so at most messages
                // messages are sent in all.
                while (next.fetch_add(1) < messages) {
                    const auto begin = Clock::now();
                    client.send("MAIL FROM:<load@example.com>\r\n");
                    expect(client.reply(), 250, "MAIL");
                    client.send("RCPT TO:<rcpt@example.com>\r\n");
                    expect(client.reply(), 250, "RCPT");
                    client.send("DATA\r\n");
                    expect(client.reply(), 354, "DATA");
                    client.send(data);
                    expect(client.reply(), 250, "final dot");
                    latencies[static_cast<std::size_t>(c)].push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                }
                client.send("QUIT\r\n");
                client.reply();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "connection %d: %s\n", c, error.what());
                // A failed connection counts once. The other threads keep taking indexes from the
                // counter, and the message the failed one was sending is not retried.
                ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    Result result;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& list : latencies)
        result.latencies.insert(result.latencies.end(), list.begin(), list.end());
    // Merges every connection's latencies and sorts them, as percentile expects.
    std::sort(result.latencies.begin(), result.latencies.end());
    result.failures = failures;
    return result;
}

// Nearest rank with rounding: for 200 samples at p = 0.99 the index is 0.99 * 199 + 0.5 = 197.51,
// so element 197. An empty list gives 0.
double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty())
        return 0;
    const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

/// The messages in the store at `root`: message directories with a metadata.json, in every mailbox
/// (the Trash not counted).
std::size_t storedMessages(const std::filesystem::path& root) {
    using postlark::StoreLayout;
    using Listed = std::vector<StoreLayout::ListedDirectory>;
    // A store that cannot be listed counts as empty.
    Listed mailboxes = StoreLayout::listFolders(root).value_or(Listed{});
    std::erase_if(mailboxes, [](const auto& folder) { return folder.name == postlark::trashFolderName; });
    std::size_t count = 0;
    // names runs in parallel with mailboxes, holding one list of directory names per mailbox.
    const auto names = StoreLayout::listMessageDirectoryNames(mailboxes);
    for (std::size_t i = 0; i < mailboxes.size(); ++i)
        for (const std::string& name : names[i])
            count +=
                std::filesystem::exists(mailboxes[i].path / name / StoreLayout::metadataFileName) ? 1 : 0;
    return count;
}

/// Peak resident set of a process in MiB, from /proc; 0 when unknown.
double peakRSSMiB(pid_t pid) {
    // VmHWM in /proc/PID/status is given in kB. A missing file or line yields 0, which main prints
    // as 0 MiB.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Called before each profile, so the VmHWM read afterwards covers that profile alone.
void resetPeakRSS(pid_t pid) {
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

/// Forks a listener on port 0 over a temporary store; answers its pid and port.
pid_t startOwnServer(const std::filesystem::path& temp, std::uint16_t& port) {
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error("pipe");
    // The pipe carries the two-byte bound port from child to parent. The parent blocks on read
    // until the child is listening, and a short read means the child failed or exited first.
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork");
    if (child > 0) {
        ::close(channel[1]);
        if (::read(channel[0], &port, sizeof port) != sizeof port)
            throw std::runtime_error("the listener did not start");
        ::close(channel[0]);
        return child;
    }
    ::close(channel[0]);
    // SIGTERM is blocked before any thread exists, so every thread inherits the mask and the
    // signal stays pending for sigwait in the waiter instead of ending the process.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Points the XDG directories into the temporary folder, so the child's data, config and cache
    // stay out of the user's own.
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        ::setenv(variable, (temp / variable).c_str(), 1);
    postlark::ServerConfiguration configuration;
    // Port 0 lets the kernel choose a free port, and boundPort reports the chosen one after start.
    configuration.port = 0;
    auto backend = std::make_unique<postlark::InboxBackend>(configuration, temp / "store");
    backend->start();
    const std::uint16_t bound = backend->server().boundPort();
    if (::write(channel[1], &bound, sizeof bound) != sizeof bound)
        std::_Exit(1);
    ::close(channel[1]);
    std::thread waiter([&stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        // On SIGTERM the waiter asks the main-thread loop to stop, so run returns and the backend
        // is destroyed before exit.
        postlark::MainThread::shared().requestStop();
    });
    // The arrival hook queues one main-thread task per message; drain them as the app would.
    postlark::MainThread::shared().run();
    backend.reset();
    waiter.join();
    // _Exit skips static destructors and atexit handlers inherited from the forked parent.
    std::_Exit(0);
}

/// Starts the smtp-sink program at `path` on a free port; answers its pid and port.
pid_t startSink(const std::string& path, std::uint16_t& port) {
    // A port the kernel just handed out and gave back is free for the sink to bind.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof any;
    // Binding port 0 on loopback and reading the address back yields a port number; the probe
    // socket is closed before the sink binds it.
    if (::bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&any), &size) != 0)
        throw std::runtime_error("no free port");
    port = ntohs(any.sin_port);
    ::close(probe);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork");
    if (child == 0) {
        const std::string endpoint = "127.0.0.1:" + std::to_string(port);
        // When running as root, the sink is started with -u nobody.
        if (::geteuid() == 0)
            ::execl(path.c_str(), path.c_str(), "-u", "nobody", endpoint.c_str(), "1024", nullptr);
        else
            ::execl(path.c_str(), path.c_str(), endpoint.c_str(), "1024", nullptr);
        // Exit code 127 marks a failed exec.
        std::_Exit(127);
    }
    // Polls up to 100 times, 20 ms apart (about 2 s in all), until a connect to the sink's port
    // succeeds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
        ::close(s);
        if (up)
            return child;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("smtp-sink did not start");
}

/// One message of `depth` multiparts nested in each other: seconds of MIME parsing.
std::string nestedMessage(int depth) {
    // Each level opens a part whose type is again multipart with the same boundary, and one
    // closing delimiter ends them all. Each level adds 52 bytes, so a depth of 10000 gives about
    // 520 KB.
    std::string raw = headers("Deep", "multipart/mixed; boundary=\"b\"");
    for (int level = 0; level < depth; ++level)
        raw += "--b\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    return raw + "--b--\r\n";
}

/// Sends the nested message on one connection and, from half a second later until its answer,
/// small messages on another; prints the small messages' latencies.
void runHostile(const sockaddr_storage& address, socklen_t length, int depth) {
    // Both messages end in the final dot line, ready to send as they are.
    const std::string deep = nestedMessage(depth) + ".\r\n";
    const std::string small = headers("Small", "text/plain") + "hi\r\n.\r\n";
    auto open = [&](Client& client) {
        expect(client.reply(), 220, "greeting");
        client.send("EHLO load.example\r\n");
        expect(client.reply(), 250, "EHLO");
    };
    // Sends MAIL, RCPT and DATA in one write, then reads the three replies in order. The Client
    // buffer holds any reply bytes that arrive together.
    auto envelope = [](Client& client) {
        client.send("MAIL FROM:<load@example.com>\r\nRCPT TO:<rcpt@example.com>\r\nDATA\r\n");
        expect(client.reply(), 250, "MAIL");
        expect(client.reply(), 250, "RCPT");
        expect(client.reply(), 354, "DATA");
    };
    // Both connections are opened and greeted before timing, without AUTH, so hostileSeconds
    // covers only the deep message's envelope reply onward.
    Client hostile(address, length);
    Client other(address, length);
    open(hostile);
    open(other);
    envelope(hostile);
    std::atomic<bool> done{false};
    double hostileSeconds = 0;
    const auto start = Clock::now();
    std::thread sender([&] {
        hostile.send(deep);
        expect(hostile.reply(), 250, "deep message");
        hostileSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        done = true;
    });
    // The pause gives the deep message half a second of sending before the small messages start.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<double> latencies;
    // Keeps sending until the deep message is answered, and always at least once, so front and
    // back below always have a sample. Each round pauses 100 ms.
    while (!done || latencies.empty()) {
        envelope(other);
        const auto begin = Clock::now();
        other.send(small);
        expect(other.reply(), 250, "small message");
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    sender.join();
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    std::printf("hostile: %d nested parts, %.1f MB, answered after %.2f s; small messages meanwhile: %zu, "
                "first %.1f ms, p50 %.1f ms, max %.1f ms\n",
                depth, static_cast<double>(deep.size()) / 1e6, hostileSeconds, latencies.size(),
                latencies.front(), percentile(sorted, 0.5), sorted.back());
}

} // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    int port = 0;
    pid_t serverPid = 0;
    int connections = 32;
    int messages = 0;
    std::vector<std::string> selected;
    std::string sinkPath;
    int hostileDepth = 0;
    // value() takes the next argument and throws if none is left. Nothing catches that exception,
    // so a missing value ends the program.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error("missing value for " + arg);
            return argv[++i];
        };
        if (arg == "--host")
            host = value();
        else if (arg == "--port")
            port = std::stoi(value());
        else if (arg == "--pid")
            serverPid = std::stoi(value());
        else if (arg == "--connections")
            connections = std::stoi(value());
        else if (arg == "--messages")
            messages = std::stoi(value());
        else if (arg == "--profile")
            selected.push_back(value());
        else if (arg == "--sink")
            sinkPath = value();
        else if (arg == "--hostile")
            hostileDepth = std::stoi(value());
        else {
            std::fprintf(stderr,
                         "usage: %s [--host H --port P [--pid PID]] [--connections K] [--messages N] "
                         "[--profile small|five|attachment|large]... [--sink PATH] [--hostile DEPTH]\n",
                         argv[0]);
            return 2;
        }
    }

    std::filesystem::path temp;
    // Without a port, the listener is forked over a fresh directory under /tmp, and its pid lets
    // peak RSS be read. With --port but no --pid, RSS prints as n/a.
    if (port == 0) {
        char pattern[] = "/tmp/postlark-load-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return 1;
        temp = pattern;
        std::uint16_t bound = 0;
        serverPid = startOwnServer(temp, bound);
        port = bound;
    }

    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* resolved = nullptr;
    // Only the first resolved address is used, and its length is kept with it because
    // sockaddr_storage may hold either IPv4 or IPv6.
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &resolved) != 0 ||
        resolved == nullptr) {
        std::fprintf(stderr, "cannot resolve %s\n", host.c_str());
        return 1;
    }
    sockaddr_storage address{};
    std::memcpy(&address, resolved->ai_addr, resolved->ai_addrlen);
    const auto length = static_cast<socklen_t>(resolved->ai_addrlen);
    ::freeaddrinfo(resolved);

    std::printf("listener %s:%d, %d connections, %u online processors\n", host.c_str(), port, connections,
                std::thread::hardware_concurrency());
    if (hostileDepth > 0) {
        runHostile(address, length, hostileDepth);
        // With --hostile alone, selected gets a name that matches no profile, so no load profile
        // runs after it.
        if (selected.empty())
            selected.push_back("none");
    }
    std::printf("%-11s %9s %9s %12s %10s %10s %10s %14s\n", "profile", "size", "messages", "messages/s",
                "MiB/s", "p50 ms", "p99 ms", "server peak RSS");
    int failures = 0;
    std::size_t sentInAll = 0;
    for (const Profile& profile : makeProfiles()) {
        if (!selected.empty() && std::find(selected.begin(), selected.end(), profile.name) == selected.end())
            continue;
        if (serverPid > 0)
            resetPeakRSS(serverPid);
        const int count = messages > 0 ? messages : profile.defaultMessages;
        const Result result = runProfile(profile, address, length, connections, count);
        failures += result.failures;
        const double sent = static_cast<double>(result.latencies.size());
        const std::string rss =
            serverPid > 0 ? std::to_string(static_cast<int>(peakRSSMiB(serverPid))) + " MiB" : "n/a";
        std::printf("%-11s %7zu B %9.0f %12.0f %10.1f %10.2f %10.2f %14s\n", profile.name.c_str(),
                    profile.message.size(), sent, sent / result.seconds,
                    sent * static_cast<double>(profile.message.size()) / result.seconds / (1024 * 1024),
                    percentile(result.latencies, 0.5), percentile(result.latencies, 0.99), rss.c_str());
        sentInAll += result.latencies.size();
        // The store check runs only for the forked listener, whose store path is known. The count
        // is cumulative across profiles because the store is never emptied.
        if (!temp.empty()) {
            // Every message answered 250 is in its folder by then.
            const std::size_t stored = storedMessages(temp / "store");
            std::printf("%-11s stored %zu of the %zu messages accepted so far\n", "", stored, sentInAll);
            if (stored != sentInAll)
                ++failures;
        }
        if (!sinkPath.empty()) {
            std::uint16_t sinkPort = 0;
            const pid_t sink = startSink(sinkPath, sinkPort);
            sockaddr_storage sinkAddress = address;
            // Reuses the listener's address with only the port changed, written through the IPv4
            // layout. The sink itself listens on 127.0.0.1.
            reinterpret_cast<sockaddr_in&>(sinkAddress).sin_port = htons(sinkPort);
            const Result baseline = runProfile(profile, sinkAddress, length, connections, count);
            ::kill(sink, SIGTERM);
            ::waitpid(sink, nullptr, 0);
            failures += baseline.failures;
            // The ratio is capture rate over sink rate: 8000 messages/s against a sink's 20000
            // prints 0.40.
            const double sinkRate = static_cast<double>(baseline.latencies.size()) / baseline.seconds;
            std::printf(
                "%-11s smtp-sink %.0f messages/s (p50 %.2f ms, p99 %.2f ms); capture/sink ratio %.2f\n", "",
                sinkRate, percentile(baseline.latencies, 0.5), percentile(baseline.latencies, 0.99),
                sent / result.seconds / sinkRate);
        }
        // Flushing after each profile makes results appear at once even when output is piped.
        std::fflush(stdout);
    }

    // SIGTERM reaches the child's waiter thread, which stops its main loop. waitpid reaps the
    // child before the directory is removed.
    if (!temp.empty()) {
        ::kill(serverPid, SIGTERM);
        int status = 0;
        ::waitpid(serverPid, &status, 0);
        std::filesystem::remove_all(temp);
    }
    // Any failed connection or store count mismatch makes the exit status 1.
    return failures == 0 ? 0 : 1;
}
