// search_routes_bench.cpp - every search route as users call it, over a large store: a full miss
// cold and warm, p50 of repeated misses from 1 and 8 clients, resident memory before and after each
// route's searches, the cold index load, and one store serving every route many times over.
//
// Usage: search_routes_bench [messages=100000] [repeats=10] [only] [corpus=standard|long-text]
// Stores the generated corpus (BenchMessages.hpp; "long-text" is the one with 5 KB of text a message)
// in a fresh store under $TMPDIR (removed afterwards); with POSTLARK_BENCH_STORE set, in that directory
// instead, kept and reused by later runs. `only` runs the rows whose name contains it. For each route
// the store is opened anew and the same missing term searched: "cold" is the first search (the
// store's files in the page cache as the last run left them), "disk" the first search of another
// opening after the store's files were dropped from the page cache, "warm" the second. Each client
// of the p50 columns sends `repeats` searches one after another. The agent's search tool is called
// through its tool runner, the window's search field through the view model (one client). Every
// row runs in a process of its own, so its memory figures hold only what that route's store holds.
// Build in Release with -DPOSTLARK_BENCH=ON.
#include "BenchHTTPClient.hpp"
#include "BenchMessages.hpp"
#include "BenchProcess.hpp"
#include "BenchTiming.hpp"

#include "agent/MCPToolRunner.hpp"
#include "model/ServerConfiguration.hpp"
#include "platform/TaskPool.hpp"
#include "server/HTTPAPIServer.hpp"
#include "store/EmailStorage.hpp"
#include "store/SearchTextFile.hpp"
#include "store/StoreLayout.hpp"
#include "waiting/MessageArrivalBus.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

// Qt last: its keyword macros (emit) must not reach the headers above.
#include "BenchViewModel.hpp"

#include <QCoreApplication>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace postlark::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* missingTerm = "zqxjkvbwmissing";
/// A second missing term, for routes that answer a repeated search from what they showed last.
constexpr const char* otherMissingTerm = "qzxjvkwbabsent";

std::string onlyRows;

bool rowWanted(const std::string& row) {
    return row.find(onlyRows) != std::string::npos;
}

void ingest(const fs::path& root, std::size_t count, BenchCorpus corpus) {
    EmailStorage storage(root);
    const auto start = Clock::now();
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++) {
                BenchMessage message = generateMessage(i, corpus);
                storage.store(message.raw, message.envelopeFrom, message.recipients, message.mailbox);
            }
        });
    for (auto& thread : threads)
        thread.join();
    const double stored = secondsSince(start);
    storage.waitForSearchTexts();
    std::printf("stored %zu messages in %.1f s; their search texts written %.1f s later\n", count, stored,
                secondsSince(start) - stored);
}

/// Drops the store's files (every metadata.json and the search texts) from the page cache, so the
/// next search reads what it needs from the device.
void dropFromPageCache(const fs::path& root) {
    auto drop = [](const fs::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    };
    drop(root / SearchTextFile::dataFileName);
    const auto folders = StoreLayout::listFolders(root).value_or(std::vector<StoreLayout::ListedDirectory>{});
    const auto names = StoreLayout::listMessageDirectoryNames(folders);
    for (std::size_t i = 0; i < folders.size(); ++i)
        for (const std::string& name : names[i])
            drop(folders[i].path / name / StoreLayout::metadataFileName);
}

/// One route opened on a store: a full-miss search as client `client` would send it.
struct Session {
    virtual ~Session() = default;
    virtual void search(std::size_t client, std::size_t repeat) = 0;
    /// Whether more than one client can search at once (the window has one search field).
    virtual bool manyClients() const { return true; }
};

struct HTTPSession : Session {
    HTTPSession(const fs::path& root, std::string method, std::string target, std::string body)
        : storage(std::make_shared<EmailStorage>(root)), server(storage), method(std::move(method)),
          target(std::move(target)), body(std::move(body)) {
        storage->counts(false);
        ServerConfiguration configuration;
        configuration.apiPort = 0;
        server.start(configuration);
        for (int client = 0; client < 8; ++client)
            connections.push_back(std::make_unique<BenchConnection>(*server.boundPort()));
    }
    ~HTTPSession() override {
        connections.clear();
        server.stop();
    }
    void search(std::size_t client, std::size_t) override {
        connections[client]->exchange(benchRequest(method, target, body));
    }

    std::shared_ptr<EmailStorage> storage;
    HTTPAPIServer server;
    std::string method;
    std::string target;
    std::string body;
    std::vector<std::unique_ptr<BenchConnection>> connections;
};

struct AgentSession : Session {
    explicit AgentSession(const fs::path& root)
        : storage(std::make_shared<EmailStorage>(root)), runner{std::make_shared<APIContext>(
                                                                    storage, 1025, "1.0", nullptr, nullptr),
                                                                std::make_shared<MessageArrivalBus>(),
                                                                [] { return std::int64_t{8025}; }} {
        storage->counts(false);
    }
    void search(std::size_t, std::size_t) override {
        auto arguments = JSONValue::read(std::string(R"({"query":")") + missingTerm + "\"}");
        asio::co_spawn(sharedTaskPool(), runner.run("search_messages", *arguments), asio::use_future).get();
    }

    std::shared_ptr<EmailStorage> storage;
    MCPToolRunner runner;
};

/// The view model on the store, its largest mailbox selected.
struct WindowSession : Session {
    explicit WindowSession(const fs::path& root) : inbox(folders.path(), root) {
        inbox.waitForStartUpLoad();
        const Mailbox* largest = nullptr;
        for (const Mailbox& mailbox : inbox.model.mailboxes())
            if (!largest || mailbox.messages.size() > largest->messages.size())
                largest = &mailbox;
        if (largest)
            inbox.model.setSelectedMailboxID(largest->name);
    }
    void search(std::size_t, std::size_t repeat) override {
        inbox.model.setSearchText(repeat % 2 == 0 ? missingTerm : otherMissingTerm);
    }
    bool manyClients() const override { return false; }

    BenchFolders folders;
    BenchViewModel inbox;
};

using Opener = std::function<std::unique_ptr<Session>()>;

/// The p50 of `repeats` searches by each of `clients` clients at once, in milliseconds.
double p50(Session& session, int clients, std::size_t repeats) {
    std::vector<std::vector<double>> perClient(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    for (int client = 0; client < clients; ++client)
        threads.emplace_back([&, client] {
            for (std::size_t repeat = 0; repeat < repeats; ++repeat)
                perClient[static_cast<std::size_t>(client)].push_back(
                    millisecondsOf([&] { session.search(static_cast<std::size_t>(client), repeat + 1); }));
        });
    for (auto& thread : threads)
        thread.join();
    std::vector<double> all;
    for (auto& list : perClient)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    return percentile(all, 0.5);
}

void measureRoute(const std::string& name, const fs::path& root, const Opener& open, std::size_t repeats) {
    if (!rowWanted(name))
        return;
    double cold = 0;
    double warm = 0;
    double single = 0;
    double eight = -1;
    double before = 0;
    double after = 0;
    {
        std::unique_ptr<Session> session = open();
        before = residentMiB();
        cold = millisecondsOf([&] { session->search(0, 0); });
        warm = millisecondsOf([&] { session->search(0, 1); });
        single = p50(*session, 1, repeats);
        if (session->manyClients())
            eight = p50(*session, 8, repeats);
        after = residentMiB();
    }
    double disk = 0;
    {
        std::unique_ptr<Session> session = open();
        dropFromPageCache(root);
        disk = millisecondsOf([&] { session->search(0, 0); });
    }
    char eightText[32] = "-";
    if (eight >= 0)
        std::snprintf(eightText, sizeof eightText, "%.0f", eight);
    std::printf("%-46s %8.0f %8.0f %8.0f %8.0f %8s %8.0f %8.0f\n", name.c_str(), cold, disk, warm, single,
                eightText, before, after);
}

/// One store behind the window, the HTTP routes and the agent, as in the application, each route
/// searched `rounds` times: the resident memory before the first search and after the last.
void oneStoreForEveryRoute(const fs::path& root, std::size_t rounds) {
    if (!rowWanted("one store for every route"))
        return;
    BenchFolders folders;
    BenchViewModel inbox(folders.path(), root);
    inbox.waitForStartUpLoad();
    std::shared_ptr<EmailStorage> storage = inbox.model.backend().sharedStorage();
    HTTPAPIServer server(storage);
    ServerConfiguration configuration;
    configuration.apiPort = 0;
    server.start(configuration);
    MCPToolRunner runner{std::make_shared<APIContext>(storage, 1025, "1.0", nullptr, nullptr),
                         std::make_shared<MessageArrivalBus>(), [] { return std::int64_t{8025}; }};
    BenchConnection connection(*server.boundPort());
    const double before = residentMiB();
    const std::string miss = missingTerm;
    const auto start = Clock::now();
    for (std::size_t round = 0; round < rounds; ++round) {
        const std::string term = round % 2 == 0 ? miss : std::string(otherMissingTerm);
        connection.exchange(benchRequest("GET", "/api/v1/search?query=" + term));
        connection.exchange(
            benchRequest("PUT", "/api/v1/messages", R"({"Search":")" + term + R"(","Read":true})"));
        connection.exchange(benchRequest("GET", "/api/v1/wait?timeout=0&query=" + term));
        connection.exchange(benchRequest("GET", "/api/v1/mailboxes/inbox/messages?search=" + term));
        auto arguments = JSONValue::read(std::string(R"({"query":")") + term + "\"}");
        asio::co_spawn(sharedTaskPool(), runner.run("search_messages", *arguments), asio::use_future).get();
        inbox.model.setSearchText(term);
    }
    const double seconds = secondsSince(start);
    server.stop();
    std::printf(
        "\none store for every route, %zu rounds of every route (%.1f s): resident %.0f MiB before the "
        "first search, %.0f MiB after the last\n",
        rounds, seconds, before, residentMiB());
}

/// The largest mailbox of an opened store, for the native route, which searches one.
std::string largestMailbox(EmailStorage& storage) {
    std::string mailbox = "inbox";
    std::size_t largest = 0;
    for (const EmailStorage::MailboxCount& candidate : storage.mailboxCounts())
        if (static_cast<std::size_t>(candidate.messages) > largest) {
            largest = static_cast<std::size_t>(candidate.messages);
            mailbox = candidate.name;
        }
    return mailbox;
}

/// The native route's row: its name holds the mailbox searched.
const std::string mailboxRowStart = "GET /api/v1/mailboxes/";
const std::string mailboxRowEnd = "/messages?search=";

/// The rows of the route table, in order; the native route searches `mailbox`.
std::vector<std::string> routeNames(const std::string& mailbox) {
    return {"GET /api/v1/search",
            "DELETE /api/v1/search",
            "PUT /api/v1/messages with Search",
            "GET /api/v1/wait (whole walk, timeout 0)",
            mailboxRowStart + mailbox + mailboxRowEnd,
            "agent search_messages",
            "window search field (largest mailbox)"};
}

/// Whether this process runs one row for a parent (POSTLARK_BENCH_ROW set): then `onlyRows` is its
/// row's whole name.
bool isRowProcess() {
    return std::getenv("POSTLARK_BENCH_ROW") != nullptr;
}

/// The command line of this run, for the row processes.
std::vector<std::string> arguments;

/// Runs the row `name` in a process of its own and waits for it.
void runRowProcess(const std::string& name) {
    if (!rowWanted(name))
        return;
    std::vector<std::string> childArguments = arguments;
    childArguments.resize(std::max<std::size_t>(childArguments.size(), 5));
    childArguments[3] = name;
    if (childArguments[4].empty())
        childArguments[4] = "standard";
    std::vector<char*> argv;
    for (std::string& argument : childArguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::setenv("POSTLARK_BENCH_ROW", "1", 1);
    pid_t child = 0;
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "search_routes_bench: cannot start the row %s\n", name.c_str());
        return;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

/// In the parent, runs every row in a process of its own; the native route searches `mailbox`.
void measure(const fs::path& root, std::size_t repeats, const std::string& mailbox) {
    if (!isRowProcess()) {
        runRowProcess("cold index load");
        std::printf("\nfull miss (\"%s\"), each route on a store opened anew; times in ms, memory in MiB\n",
                    missingTerm);
        std::printf("%-46s %8s %8s %8s %8s %8s %8s %8s\n", "route", "cold", "disk", "warm", "p50x1", "p50x8",
                    "RSS pre", "RSS post");
        for (const std::string& name : routeNames(mailbox))
            runRowProcess(name);
        runRowProcess("one store for every route");
        return;
    }
    if (rowWanted("cold index load")) {
        const auto start = Clock::now();
        auto storage = std::make_shared<EmailStorage>(root);
        storage->counts(false);
        std::printf("cold index load: %.2f s, resident %.0f MiB\n", secondsSince(start), residentMiB());
    }
    const std::string miss = missingTerm;
    auto http = [&](const std::string& name, const std::string& method, const std::string& target,
                    const std::string& body = "") {
        measureRoute(
            name, root, [=] { return std::make_unique<HTTPSession>(root, method, target, body); }, repeats);
    };
    http("GET /api/v1/search", "GET", "/api/v1/search?query=" + miss);
    http("DELETE /api/v1/search", "DELETE", "/api/v1/search?query=" + miss);
    http("PUT /api/v1/messages with Search", "PUT", "/api/v1/messages",
         R"({"Search":")" + miss + R"(","Read":true})");
    http("GET /api/v1/wait (whole walk, timeout 0)", "GET", "/api/v1/wait?timeout=0&query=" + miss);
    if (onlyRows.starts_with(mailboxRowStart)) {
        // The mailbox is the one the parent named in this row's name: no index is loaded to find it,
        // which would weigh on the row's memory figures.
        const std::string rowMailbox = onlyRows.substr(
            mailboxRowStart.size(), onlyRows.size() - mailboxRowStart.size() - mailboxRowEnd.size());
        http(onlyRows, "GET", "/api/v1/mailboxes/" + rowMailbox + "/messages?search=" + miss);
    }
    measureRoute(
        "agent search_messages", root, [&] { return std::make_unique<AgentSession>(root); }, repeats);
    measureRoute(
        "window search field (largest mailbox)", root, [&] { return std::make_unique<WindowSession>(root); },
        repeats);
    oneStoreForEveryRoute(root, 4 * repeats);
}

int run(std::size_t messageCount, std::size_t repeats, const std::string& only, BenchCorpus corpus) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    onlyRows = only;
    const char* kept = std::getenv("POSTLARK_BENCH_STORE");
    auto root =
        kept ? fs::path(kept)
             : fs::temp_directory_path() / ("postlark-search-routes-bench-" + std::to_string(::getpid()));
    // The row processes work on the same store.
    if (!kept)
        ::setenv("POSTLARK_BENCH_STORE", root.c_str(), 1);
    int status = 0;
    try {
        if (isRowProcess()) {
            measure(root, repeats, {});
            return 0;
        }
        if (!kept || !fs::exists(root)) {
            fs::remove_all(root);
            ingest(root, messageCount, corpus);
        }
        std::string mailbox;
        {
            // A kept store from an earlier build may lack its search texts: they are filled first.
            const auto start = Clock::now();
            EmailStorage storage(root);
            storage.counts(false);
            const double loaded = secondsSince(start);
            storage.waitForSearchTexts();
            std::printf("search texts checked (and filled where missing) %.1f s after the index load\n",
                        secondsSince(start) - loaded);
            mailbox = largestMailbox(storage);
        }
        measure(root, repeats, mailbox);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "search_routes_bench: %s\n", error.what());
        status = 1;
    }
    if (!kept)
        fs::remove_all(root);
    return status;
}

} // namespace
} // namespace postlark::bench

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    postlark::bench::arguments.assign(argv, argv + argc);
    const std::size_t messages = argc > 1 ? std::stoul(argv[1]) : 100000;
    const std::size_t repeats = argc > 2 ? std::stoul(argv[2]) : 10;
    return postlark::bench::run(messages, repeats, argc > 3 ? argv[3] : "",
                                postlark::bench::benchCorpusNamed(argc > 4 ? argv[4] : "standard"));
}
