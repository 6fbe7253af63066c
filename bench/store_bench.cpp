// store_bench.cpp - ingest rate, cold index load and query latency of the message store.
//
// Usage: store_bench [--keep] [N ...]   (default: 10000 100000); store_bench --load ROOT;
//        store_bench --cold ROOT [R]    (R cold loads of an existing root from its folders alone and
//        R from its index snapshot, alternately, repair marker kept);
//        store_bench --session ROOT [M] (a session storing M more messages into an existing root, default
//        1000: the close that checks and snapshots the index, then the next start's load);
//        store_bench --threads T N      (T threads storing N messages in all into one store).
// Each N gets a fresh store under $TMPDIR, removed afterwards unless --keep is given.
// Build in Release with -DPOSTLARK_BENCH=ON -DPOSTLARK_SANITIZE=OFF.
#include "BenchMessages.hpp"
#include "BenchProcess.hpp"
#include "BenchTiming.hpp"

#include "store/EmailStorage.hpp"
#include "store/IndexSnapshot.hpp"
#include "store/IndexSnapshotWriter.hpp"
#include "store/StoreLayout.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using postlark::EmailStorage;
using postlark::bench::Clock;
using postlark::bench::residentMiB;
using postlark::bench::secondsSince;

long peakRSSKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// Mean time of `operation` in microseconds over `repetitions` calls.
template <class Operation> double microsecondsPerCall(int repetitions, Operation operation) {
    auto start = Clock::now();
    for (int i = 0; i < repetitions; ++i)
        operation();
    return secondsSince(start) * 1e6 / repetitions;
}

void ingest(const fs::path& root, std::size_t count) {
    std::size_t rawBytes = 0;
    EmailStorage storage(root);
    auto start = Clock::now();
    double generation = 0;
    for (std::size_t i = 0; i < count; ++i) {
        auto generated = Clock::now();
        postlark::bench::BenchMessage message = postlark::bench::generateMessage(i);
        generation += secondsSince(generated);
        rawBytes += message.raw.size();
        storage.store(message.raw, message.envelopeFrom, message.recipients, message.mailbox);
        if ((i + 1) % 20000 == 0) {
            std::printf("   stored %zu (%.0f msg/s so far)\n", i + 1,
                        (i + 1) / (secondsSince(start) - generation));
            std::fflush(stdout);
        }
    }
    double elapsed = secondsSince(start) - generation;
    std::printf("ingest:             %.0f messages/s (%.1f s for %zu messages, mean raw size %.0f bytes)\n",
                count / elapsed, elapsed, count, static_cast<double>(rawBytes) / count);
    std::printf("resident after ingest: %.0f MiB, peak %ld MiB (one store holding the whole index)\n",
                residentMiB(), peakRSSKiB() / 1024);
}

/// T callers storing into one store at once, as concurrent SMTP sessions do.
void concurrentIngest(std::size_t threads, std::size_t count) {
    std::string pattern = (fs::temp_directory_path() / "postlark-store-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    std::vector<postlark::bench::BenchMessage> messages;
    messages.reserve(count);
    std::size_t rawBytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        messages.push_back(postlark::bench::generateMessage(i));
        rawBytes += messages.back().raw.size();
    }
    {
        EmailStorage storage(fs::path(pattern) / "store");
        storage.counts(false);
        auto start = Clock::now();
        std::vector<std::thread> callers;
        for (std::size_t t = 0; t < threads; ++t)
            callers.emplace_back([&, t] {
                for (std::size_t i = t; i < count; i += threads)
                    storage.store(messages[i].raw, messages[i].envelopeFrom, messages[i].recipients,
                                  messages[i].mailbox);
            });
        for (std::thread& caller : callers)
            caller.join();
        double elapsed = secondsSince(start);
        std::printf(
            "concurrent ingest:  %zu threads, %.0f messages/s (%.2f s for %zu messages, mean %.0f bytes)\n",
            threads, count / elapsed, elapsed, count, static_cast<double>(rawBytes) / count);
    }
    std::error_code error;
    fs::remove_all(pattern, error);
}

void loadAndQuery(const fs::path& root) {
    // The first load after an upgrade also runs the one-time content-ID repair over every message.
    fs::remove(root / EmailStorage::contentIDBackfillMarker);
    {
        EmailStorage upgraded(root);
        auto start = Clock::now();
        upgraded.counts(true);
        std::printf("cold load + repair: %.3f s (marker removed: every metadata.json read twice)\n",
                    secondsSince(start));
    }

    const long peakBeforeLoad = peakRSSKiB();
    EmailStorage storage(root);
    auto start = Clock::now();
    auto counts = storage.counts(true);
    std::printf("cold index load:    %.3f s (%lld messages)\n", secondsSince(start),
                static_cast<long long>(counts.total));
    std::printf("resident after load: %.0f MiB (peak so far %ld MiB, %ld MiB before this load)\n",
                residentMiB(), peakRSSKiB() / 1024, peakBeforeLoad / 1024);

    // What the load adds for each record to put right the ones that disagree with their place: one
    // comparison of the record's folder and paths with the folder it was found in.
    {
        const auto records = storage.allMessages(true);
        std::vector<std::string> directories;
        for (const auto& record : records)
            directories.push_back(record->id.string());
        std::size_t placed = 0;
        const auto checking = Clock::now();
        for (std::size_t i = 0; i < records.size(); ++i)
            placed +=
                postlark::StoreLayout::isPlacedIn(*records[i], records[i]->folder, directories[i]) ? 1 : 0;
        const double checked = secondsSince(checking);
        std::printf("place check at load: %.1f ms for %zu records, %.0f ns each, one thread (%zu in place)\n",
                    checked * 1e3, records.size(), checked * 1e9 / std::max<std::size_t>(records.size(), 1),
                    placed);
    }

    const auto total = counts.total;
    std::printf("page(0, 50):        %.1f us\n",
                microsecondsPerCall(2000, [&] { storage.page(0, 50, false); }));
    std::printf("page(mid, 50):      %.1f us\n",
                microsecondsPerCall(2000, [&] { storage.page(total / 2, 50, false); }));
    std::printf("latestMessage:      %.2f us\n",
                microsecondsPerCall(20000, [&] { storage.latestMessage(false); }));
    std::printf("counts:             %.2f us\n", microsecondsPerCall(20000, [&] { storage.counts(false); }));
    std::printf("mailboxes:          %.2f ms\n",
                microsecondsPerCall(20, [&] { storage.mailboxes(); }) / 1000);
    std::printf("allMessages:        %.2f ms\n",
                microsecondsPerCall(20, [&] { storage.allMessages(true); }) / 1000);
    std::printf("tagCounts:          %.2f us\n", microsecondsPerCall(2000, [&] { storage.tagCounts(); }));
    std::printf("visibleTagCounts:   %.2f us\n",
                microsecondsPerCall(2000, [&] { storage.visibleTagCounts(); }));
    std::printf("mailboxCounts:      %.2f us\n", microsecondsPerCall(2000, [&] { storage.mailboxCounts(); }));
    if (auto latest = storage.latestMessage(true)) {
#if __has_include("store/FullRecordCache.hpp")
        auto distinct = storage.page(total / 3, 2000, true).messages;
        std::size_t next = 0;
        std::printf("message with bodies: %.1f us (first read, from disk, 2000 messages of ~%lld bytes)\n",
                    microsecondsPerCall(static_cast<int>(distinct.size()),
                                        [&] { storage.withBodies(*distinct[next++ % distinct.size()]); }),
                    static_cast<long long>(distinct.front()->size.value_or(0)));
        std::printf("message with bodies: %.1f us (the same message again)\n",
                    microsecondsPerCall(2000, [&] { storage.withBodies(*distinct.front()); }));
#elif __has_include("store/FullMessage.hpp")
        std::printf("message with bodies: %.1f us (read from disk, %lld-byte message)\n",
                    microsecondsPerCall(2000, [&] { storage.withBodies(*latest); }),
                    static_cast<long long>(latest->size.value_or(0)));
#else
        std::printf("message with bodies: %.1f us (from the index, %lld-byte message)\n",
                    microsecondsPerCall(2000, [&] { storage.message(latest->id); }),
                    static_cast<long long>(latest->size.value_or(0)));
#endif
    }
    std::printf("peak RSS:           %ld MiB\n", peakRSSKiB() / 1024);
    std::fflush(stdout);
}

/// Only the cold load, repeated, for comparing load changes on a noisy machine: alternately from the
/// folders alone (the index snapshot removed first) and from the snapshot, so both see the same load
/// of the machine.
void coldLoads(const fs::path& root, int repetitions) {
    std::vector<double> fromFolders;
    std::vector<double> fromSnapshot;
    auto load = [&](bool withSnapshot) {
        if (!withSnapshot)
            fs::remove(root / postlark::IndexSnapshot::fileName);
        EmailStorage storage(root);
        auto start = Clock::now();
        storage.counts(true);
        (withSnapshot ? fromSnapshot : fromFolders).push_back(secondsSince(start));
        // The next load from the snapshot finds it written.
        postlark::IndexSnapshotWriter::shared().flush();
    };
    for (int i = 0; i < repetitions; ++i) {
        load(false);
        load(true);
    }
    auto report = [&](const char* name, std::vector<double>& times) {
        std::sort(times.begin(), times.end());
        std::printf("cold index load, %s: min %.3f s, median %.3f s, max %.3f s over %d loads\n", name,
                    times.front(), times[times.size() / 2], times.back(), repetitions);
    };
    report("folders alone", fromFolders);
    report("from the snapshot", fromSnapshot);
    std::error_code error;
    std::printf("index snapshot: %.1f MiB; peak RSS %ld MiB\n",
                static_cast<double>(fs::file_size(root / postlark::IndexSnapshot::fileName, error)) /
                    (1 << 20),
                peakRSSKiB() / 1024);
}

/// A session that captures `count` messages into an existing store and closes, then the next start:
/// what the close costs (the check of the index against the folders and the snapshot of it) and
/// whether the start takes the session's messages from the snapshot.
void sessionThenStart(const fs::path& root, std::size_t count) {
    {
        std::optional<EmailStorage> storage(std::in_place, root);
        const auto first = static_cast<std::size_t>(storage->counts(true).total);
        postlark::IndexSnapshotWriter::shared().flush();
        const auto storing = Clock::now();
        for (std::size_t i = 0; i < count; ++i) {
            postlark::bench::BenchMessage message = postlark::bench::generateMessage(first + i);
            storage->store(message.raw, message.envelopeFrom, message.recipients, message.mailbox);
        }
        std::printf("session: stored %zu messages in %.2f s\n", count, secondsSince(storing));
        // File times come from a coarse clock: what changed in the last second is read again anyway.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        const auto closing = Clock::now();
        storage.reset();
        std::printf("close (check of the index against the folders): %.3f s\n", secondsSince(closing));
        const auto writing = Clock::now();
        postlark::IndexSnapshotWriter::shared().flush();
        std::printf("snapshot write after the close: %.3f s\n", secondsSince(writing));
    }
    struct stat before {};
    ::stat((root / postlark::IndexSnapshot::fileName).c_str(), &before);
    {
        EmailStorage storage(root);
        const auto start = Clock::now();
        const auto total = storage.counts(true).total;
        std::printf("next start: cold index load %.3f s (%lld messages)\n", secondsSince(start),
                    static_cast<long long>(total));
    }
    postlark::IndexSnapshotWriter::shared().flush();
    struct stat after {};
    ::stat((root / postlark::IndexSnapshot::fileName).c_str(), &after);
    std::printf("next start took everything from the snapshot: %s\n",
                before.st_ino == after.st_ino && before.st_mtim.tv_nsec == after.st_mtim.tv_nsec ? "yes"
                                                                                                 : "no");
}

void runBenchmark(std::size_t count, bool keep) {
    std::string pattern = (fs::temp_directory_path() / "postlark-store-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const fs::path root = fs::path(pattern) / "store";
    std::printf("== N = %zu (root %s)\n", count, root.c_str());
    { ingest(root, count); }
    // The load runs in a fresh process, so its memory figures do not include the ingest's.
    std::fflush(stdout);
    std::string self = "/proc/self/exe";
    std::string flag = "--load";
    std::string rootText = root.string();
    char* arguments[] = {self.data(), flag.data(), rootText.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environ) != 0) {
        loadAndQuery(root);
    } else {
        int status = 0;
        waitpid(child, &status, 0);
    }
    if (keep) {
        std::printf("kept %s\n", root.c_str());
        return;
    }
    std::error_code error;
    fs::remove_all(pattern, error);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> counts;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--keep") {
            keep = true;
        } else if (argument == "--threads" && i + 2 < argc) {
            std::size_t threads = std::strtoull(argv[i + 1], nullptr, 10);
            concurrentIngest(threads == 0 ? 1 : threads, std::strtoull(argv[i + 2], nullptr, 10));
            return 0;
        } else if (argument == "--cold" && i + 1 < argc) {
            const fs::path root = argv[i + 1];
            coldLoads(root, i + 2 < argc ? std::max(1, std::atoi(argv[i + 2])) : 5);
            return 0;
        } else if (argument == "--session" && i + 1 < argc) {
            sessionThenStart(argv[i + 1], i + 2 < argc ? std::strtoull(argv[i + 2], nullptr, 10) : 1000);
            return 0;
        } else if (argument == "--load" && i + 1 < argc) {
            // Load and query an existing store root (for example one kept by --keep).
            loadAndQuery(argv[++i]);
            return 0;
        } else {
            counts.push_back(static_cast<std::size_t>(std::strtoull(argument.c_str(), nullptr, 10)));
        }
    }
    if (counts.empty())
        counts = {10000, 100000};
    for (std::size_t count : counts)
        runBenchmark(count, keep);
    return 0;
}
