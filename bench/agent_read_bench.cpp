// agent_read_bench.cpp - the reading agent tools over a large store, message JSON of a huge body,
// and many pending waits on the wait route.
//
// Usage: agent_read_bench [N=100000] [--root ROOT] [--waits W=1000]
// Part one fills a fresh store with N corpus messages (or opens ROOT, for example one kept by
// store_bench --keep; it is changed), tags every hundredth, adds a 1 MB HTML message, a 50 MiB source and a
// 50 MiB attachment, and times the tools through MCPToolRunner::run. Part two times
// MCPMessageJSON::detail of a 50 MiB text body at budget 2000. Part three starts the HTTP API on a
// store of 10,000 messages, opens W waits with include_existing=false and reports threads, memory
// per wait and the time from one arrival to the last answer.
// Build in Release with -DPOSTLARK_BENCH=ON -DPOSTLARK_SANITIZE=OFF.
#include "BenchMessages.hpp"
#include "BenchProcess.hpp"
#include "BenchTiming.hpp"

#include "agent/MCPMessageJSON.hpp"
#include "agent/MCPToolRunner.hpp"
#include "model/ServerConfiguration.hpp"
#include "server/HTTPAPIServer.hpp"
#include "store/EmailStorage.hpp"
#include "waiting/MessageArrivalBus.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using postlark::bench::Clock;
using postlark::bench::secondsSince;
namespace fs = std::filesystem;
using postlark::EmailStorage;
using postlark::JSONValue;
using postlark::MCPToolRunner;

// Runs one tool coroutine to completion on a fresh `io_context`. Arguments that do not parse as
// JSON become a default `JSONValue`. `get` rethrows any exception the coroutine ended with.
MCPToolRunner::Result call(const MCPToolRunner& runner, const std::string& tool,
                           const std::string& arguments) {
    asio::io_context loop;
    auto answer = asio::co_spawn(loop, runner.run(tool, JSONValue::read(arguments).value_or(JSONValue())),
                                 asio::use_future);
    loop.run();
    return answer.get();
}

// Counts only the encoded size of the first content item; an answer without content counts as 0.
std::size_t answerBytes(const MCPToolRunner::Result& result) {
    return result.content.empty() ? 0 : result.content.front().encoded().size();
}

/// Mean milliseconds per call over `rounds` calls, with the answer's size.
void timeTool(const MCPToolRunner& runner, const char* label, const std::string& tool,
              const std::string& arguments, int rounds) {
    // `bytes` and `failed` keep only the last round's values, so an error in an earlier round is
    // not reported.
    std::size_t bytes = 0;
    bool failed = false;
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        auto result = call(runner, tool, arguments);
        bytes = answerBytes(result);
        failed = result.isError;
    }
    // The figure is total time divided by rounds, and each round includes creating its own
    // `io_context` and parsing the arguments. For example, 200 rounds in 0.5 s print 2.500 ms.
    std::printf("  %-42s %9.3f ms  (%zu bytes answer%s)\n", label, secondsSince(start) * 1000 / rounds, bytes,
                failed ? ", ERROR" : "");
    std::fflush(stdout);
}

// Paragraphs are appended until the HTML reaches at least 1 MiB, so the last one may overshoot.
// The links cycle over 500 targets, so `extract_links` sees each URL many times.
std::string largeHTMLMessage() {
    std::string html = "<html><body>";
    for (int i = 0; html.size() < 1024 * 1024; ++i)
        html += "<p>Paragraph " + std::to_string(i) + " with <a href=\"https://example.test/p/" +
                std::to_string(i % 500) + "\">a link</a> and some words to read.</p>\r\n";
    html += "</body></html>\r\n";
    return "From: big@example.test\r\nTo: r@example.test\r\nSubject: Big HTML\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n" +
           html;
}

// The body is made of whole lines, so it ends at or just past `bytes`, by less than one line. The
// reserve keeps the loop from reallocating.
std::string largeTextMessage(std::size_t bytes) {
    std::string line = "The quick brown fox jumps over the lazy dog, 0123456789.\r\n";
    std::string body;
    body.reserve(bytes + line.size());
    while (body.size() < bytes)
        body += line;
    return "From: huge@example.test\r\nTo: r@example.test\r\nSubject: Huge source\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
           body;
}

// Every 61st byte is replaced with a lowercase letter cycling through the alphabet, so the content
// is not a single repeated byte. Base64 makes the encoded part about 4/3 as large: 50 MiB becomes
// roughly 68 MiB once the line breaks are added.
std::string largeAttachmentMessage(std::size_t bytes) {
    std::string content(bytes, 'A');
    for (std::size_t i = 0; i < content.size(); i += 61)
        content[i] = static_cast<char>('a' + i % 26);
    return "From: att@example.test\r\nTo: r@example.test\r\nSubject: Huge attachment\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nSee "
           "attached.\r\n--B\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
           "base64\r\n"
           "Content-Disposition: attachment; filename=\"huge.bin\"\r\n\r\n" +
           postlark::bench::detail::base64Lines(content) + "--B--\r\n";
}

// Uses the standard corpus, so the same indexes give the same messages on every run.
void fill(EmailStorage& storage, std::size_t count) {
    auto start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        auto message = postlark::bench::generateMessage(i);
        storage.store(message.raw, message.envelopeFrom, message.recipients, message.mailbox);
    }
    std::printf("stored %zu corpus messages in %.1f s\n", count, secondsSince(start));
}

// When `fresh` is false the store at `root` is opened as it is and `count` is ignored. The store
// is changed either way.
void toolsOverTheStore(const fs::path& root, std::size_t count, bool fresh) {
    auto storage = std::make_shared<EmailStorage>(root);
    if (fresh)
        fill(*storage, count);
    // `tagged` advances with `i`, so it counts the tagged messages. For example, 100,000 messages
    // give indexes 0, 100, …, 99,900, which is 1,000 tagged.
    auto all = storage->allMessages(true);
    std::size_t tagged = 0;
    for (std::size_t i = 0; i < all.size(); i += 100, ++tagged)
        storage->addTags(*all[i], {"bench"});
    // Marks indexes 1, 4, 7, … as read, which is 33,333 of 100,000 messages.
    for (std::size_t i = 1; i < all.size(); i += 3)
        storage->setReadState(all[i]->id, true);
    // The three large messages are stored after the tagging and read-marking loops, so none of
    // them is tagged or marked read.
    auto html = storage->store(largeHTMLMessage(), "big@example.test", {"r@example.test"}, "inbox");
    auto source =
        storage->store(largeTextMessage(50u << 20), "huge@example.test", {"r@example.test"}, "inbox");
    auto attachment =
        storage->store(largeAttachmentMessage(50u << 20), "att@example.test", {"r@example.test"}, "inbox");
    std::printf("store: %lld messages, %zu tagged; 1 MB HTML, 50 MiB source and 50 MiB attachment added\n",
                static_cast<long long>(storage->counts(true).total), tagged);

    auto context = std::make_shared<postlark::APIContext>(
        storage, 1025, "1.0", [] { return true; }, nullptr);
    MCPToolRunner runner{context, std::make_shared<postlark::MessageArrivalBus>(),
                         [] { return std::int64_t{8025}; }};
    // Half the total from `counts(false)`, using integer division, becomes the start offset of the
    // deep page. For example, a total of 100,003 gives a start of 50001.
    const auto deep = std::to_string(storage->counts(false).total / 2);

    std::printf("list_messages:\n");
    // Cheap page reads get 200 rounds, while the filters that scan more of the store get 10.
    timeTool(runner, "page 0 (25)", "list_messages", "{}", 200);
    timeTool(runner, "deep page (start N/2, 200)", "list_messages",
             R"({"start":)" + deep + R"(,"limit":200})", 200);
    timeTool(runner, "mailbox filter \"signup\"", "list_messages", R"({"mailbox":"signup"})", 10);
    timeTool(runner, "unread_only", "list_messages", R"({"unread_only":true})", 10);

    std::printf("search_messages (cold: first search after an index reload; warm: repeated):\n");
    // `zzqqxxyy` is not one of the corpus words, so this query times a search with no hits.
    for (const char* query : {"password", "from:sender3@", "tag:bench", "zzqqxxyy"}) {
        // The cold figure is a single call right after the index reload and one `counts` call. The
        // warm figure averages the five calls that follow it.
        storage->reloadIndex();
        storage->counts(true);
        // Builds the arguments with `JSONValue`, so the query's quotes and colons are encoded
        // rather than pasted in.
        std::string arguments = JSONValue::object({{"query", query}}).encoded();
        timeTool(runner, (std::string("cold ") + query).c_str(), "search_messages", arguments, 1);
        timeTool(runner, (std::string("warm ") + query).c_str(), "search_messages", arguments, 5);
    }

    std::printf("reading:\n");
    timeTool(runner, "get_message 1 MB HTML (budget 2000)", "get_message",
             R"({"id":")" + html->id.string() + R"("})", 20);
    timeTool(runner, "get_raw_message 50 MiB (budget 20000)", "get_raw_message",
             R"({"id":")" + source->id.string() + R"("})", 3);
    // `huge.bin` is the file name given to the attachment in `largeAttachmentMessage`.
    timeTool(runner, "get_attachment 50 MiB (budget 65536)", "get_attachment",
             R"({"id":")" + attachment->id.string() + R"(","attachment":"huge.bin"})", 50);
    timeTool(runner, "extract_links 1 MB HTML", "extract_links", R"({"id":")" + html->id.string() + R"("})",
             20);
    timeTool(runner, "server_status", "server_status", "{}", 20);
}

// Each line mixes multibyte UTF-8 characters (accented letters, an em dash and an emoji) with
// ASCII, so the body is not plain ASCII.
void detailOfAHugeBody() {
    postlark::EmailMessage message;
    // Sets `textBody` to an empty string first, so the loop below can append through `*`.
    message.textBody = std::string();
    std::string line = "Grüße aus Köln, naïve café — 0123456789 😀\r\n";
    while (message.textBody->size() < (50u << 20))
        *message.textBody += line;
    message.plainTextBody = message.textBody;
    // The loop stops at the first size of at least `50u << 20`, so this prints a little over 50
    // (MiB). The MB/s figure below is likewise MiB per second.
    const double megabytes = static_cast<double>(message.textBody->size()) / (1 << 20);
    auto start = Clock::now();
    const int rounds = 3;
    std::size_t bytes = 0;
    for (int i = 0; i < rounds; ++i)
        bytes = postlark::MCPMessageJSON::detail(message, postlark::RawHeaders(), 2000).encoded().size();
    double seconds = secondsSince(start) / rounds;
    std::printf(
        "MCPMessageJSON::detail, %.0f MiB text body, budget 2000: %.1f ms (%.0f MB/s, %zu bytes JSON)\n",
        megabytes, seconds * 1000, megabytes / seconds, bytes);
}

/// Connects to 127.0.0.1:port and sends one request; the descriptor stays open.
int sendRequest(std::uint16_t port, const std::string& request) {
    // A failed connect ends the whole process with status 1. The request goes out in one `send`
    // whose result is not checked.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return fd;
}

/// Reads until the response's body has arrived (the answer is small: one read mostly suffices).
bool readAnswer(int fd) {
    // Answers true only when the whole body has arrived and contains `"matched":true`. A closed
    // connection, or a `Content-Length` that appears only after the header end, answers false.
    std::string buffer;
    char chunk[8192];
    while (true) {
        auto got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
        auto head = buffer.find("\r\n\r\n");
        if (head == std::string::npos)
            continue;
        auto lengthAt = buffer.find("Content-Length: ");
        if (lengthAt == std::string::npos || lengthAt > head)
            return false;
        auto length = std::stoul(buffer.substr(lengthAt + 16));
        // For example, a header end at offset 100 and a length of 40 need at least 144 buffered
        // bytes.
        if (buffer.size() >= head + 4 + length)
            return buffer.find("\"matched\":true") != std::string::npos;
    }
}

void pendingWaits(std::size_t waits) {
    // `mkdtemp` replaces the `XXXXXX` and creates the folder; if it fails, part three is skipped
    // without a message.
    std::string pattern = (fs::temp_directory_path() / "postlark-wait-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return;
    auto storage = std::make_shared<EmailStorage>(fs::path(pattern) / "store");
    // This store always holds 10,000 messages, whatever N was given.
    fill(*storage, 10000);
    postlark::HTTPAPIServer server(storage);
    postlark::ServerConfiguration configuration;
    // Port 0 lets the system pick a free port, which `boundPort` reads back.
    configuration.apiPort = 0;
    server.start(configuration);
    const std::uint16_t port = *server.boundPort();
    const std::string request =
        "GET /api/v1/wait?timeout=300&include_existing=false HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Connection: close\r\n\r\n";
    // One answered request first, so the loop and the task pool exist before counting.
    ::close(sendRequest(port, "GET /api/v1/wait?timeout=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // The pause lets the first request finish before the baseline thread count and memory are
    // read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long threadsBefore = postlark::bench::statusFigure("Threads");
    const long rssBefore = postlark::bench::statusFigure("VmRSS");

    std::vector<int> sockets;
    auto opened = Clock::now();
    // Each wait holds an open descriptor in this process until its answer is read below.
    for (std::size_t i = 0; i < waits; ++i)
        sockets.push_back(sendRequest(port, request));
    // Polls every 5 ms, with no time limit, until the arrival bus counts all `waits` subscribers.
    while (server.arrivals()->subscriberCount() < waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double settle = secondsSince(opened);
    const long threadsDuring = postlark::bench::statusFigure("Threads");
    // `VmRSS` is in kB, so the difference divided by `waits` gives KiB per wait. For example,
    // 8,000 kB of growth over 1,000 waits prints 8.0.
    const long rssDuring = postlark::bench::statusFigure("VmRSS");

    auto arrived = Clock::now();
    // Index 999999 lies outside the 0–9,999 range already stored, so the message is one the store
    // does not yet hold.
    auto message = postlark::bench::generateMessage(999999);
    storage->store(message.raw, message.envelopeFrom, message.recipients, message.mailbox);
    // The arrival is published only after the message is stored, so the waiters are woken with the
    // new message already in the store.
    server.publishArrival();
    std::size_t matched = 0;
    // Answers are read in the order the sockets were opened, so the last-answer time also includes
    // reading every earlier answer.
    for (int fd : sockets) {
        matched += readAnswer(fd) ? 1 : 0;
        ::close(fd);
    }
    const double lastAnswer = secondsSince(arrived);
    std::printf(
        "%zu pending waits (10,000 stored, include_existing=false): all subscribed after %.2f s; threads "
        "%ld before, %ld while waiting; %.1f KiB resident per wait; arrival to last answer %.1f ms "
        "(%zu matched)\n",
        waits, settle, threadsBefore, threadsDuring,
        static_cast<double>(rssDuring - rssBefore) / static_cast<double>(waits), lastAnswer * 1000, matched);
    // The server is stopped before its store folder is removed.
    server.stop();
    std::error_code error;
    fs::remove_all(pattern, error);
}

} // namespace

// Any argument other than `--root` or `--waits` followed by a value is read as N, and text that is
// not a number gives 0. For example, a trailing `--root` with nothing after it sets N to 0.
int main(int argc, char** argv) {
    std::size_t count = 100000;
    std::size_t waits = 1000;
    std::optional<fs::path> root;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--root" && i + 1 < argc)
            root = argv[++i];
        else if (argument == "--waits" && i + 1 < argc)
            waits = std::strtoull(argv[++i], nullptr, 10);
        else
            count = std::strtoull(argument.c_str(), nullptr, 10);
    }

    // An existing root is filled with no corpus messages, but it still gets the tags, the read
    // states and the three large messages.
    if (root) {
        toolsOverTheStore(*root, 0, false);
    } else {
        std::string pattern = (fs::temp_directory_path() / "postlark-tools-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return 1;
        toolsOverTheStore(fs::path(pattern) / "store", count, true);
        std::error_code error;
        // Removal errors are collected in `error` and ignored, so a leftover folder does not
        // change the exit status.
        fs::remove_all(pattern, error);
    }
    // Parts two and three run whether or not a root was given.
    detailOfAHugeBody();
    pendingWaits(waits);
    return 0;
}
