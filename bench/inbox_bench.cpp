// inbox_bench.cpp - the window state over a large store: refresh, search, tag scope, marking read.
//
// Usage: inbox_bench [N]        (default 100000: a fresh store of the store_bench corpus under $TMPDIR)
//        inbox_bench --root ROOT  (an existing store root, for example one kept by store_bench --keep;
//                                  a root that does not exist yet is filled with N messages and kept)
// Prints wall times and the longest single step of the main thread during each action.
// Build in Release with -DPOSTLARK_BENCH=ON -DPOSTLARK_SANITIZE=OFF.
#include "BenchMessages.hpp"
#include "BenchProcess.hpp"
#include "BenchViewModel.hpp"
#include "TimedApplication.hpp"

#include "inbox/ListScope.hpp"
#include "inbox/MessageReadState.hpp"
#include "inbox/MessageSearchIndex.hpp"
#include "store/EmailStorage.hpp"
#include "store/SearchTextCache.hpp"

#include <QCoreApplication>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace postlark;
using bench::Clock;
using bench::millisecondsOf;
using bench::millisecondsSince;
using bench::residentMiB;

bench::TimedCoreApplication* application = nullptr;

/// Runs `action` (which may start coroutines) to its end and prints its wall time and its longest
/// main-thread step (the synchronous part of `action` counts as one step).
template <class Action> void measure(const char* label, Action action) {
    application->longestStep = 0;
    const auto start = Clock::now();
    action();
    const double total = millisecondsSince(start);
    std::printf("%-44s %9.1f ms   longest main-thread step %7.1f ms\n", label, total,
                std::max(application->longestStep, 0.0));
}

void ingest(const fs::path& root, std::size_t count) {
    EmailStorage storage(root);
    const auto start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        bench::BenchMessage message = bench::generateMessage(i);
        MessagePtr stored =
            storage.store(message.raw, message.envelopeFrom, message.recipients, message.mailbox);
        // One message in fifty carries a tag, in one of two spellings.
        if (i % 50 == 0)
            storage.setTags(*stored, {i % 100 == 0 ? "Release" : "release"});
    }
    std::printf("ingested %zu messages in %.1f s\n", count, millisecondsSince(start) / 1000);
}

} // namespace

int main(int argc, char** argv) {
    bench::TimedCoreApplication app(argc, argv);
    application = &app;
    std::size_t count = 100000;
    std::optional<fs::path> givenRoot;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--root" && i + 1 < argc)
            givenRoot = argv[++i];
        else
            count = std::strtoull(argument.c_str(), nullptr, 10);
    }
    bench::BenchFolders folders;
    const fs::path root = givenRoot.value_or(folders.store());
    if (!givenRoot || !fs::exists(*givenRoot))
        ingest(root, count);

    const double before = residentMiB();
    bench::BenchViewModel inbox(folders.path(), root);
    InboxViewModel& model = inbox.model;

    measure("first refresh (index load included)", [&] { QCoro::waitFor(model.refresh()); });
    std::size_t loaded = 0;
    for (const Mailbox& mailbox : model.mailboxes())
        loaded += mailbox.messages.size();
    std::printf("loaded %zu messages in %zu mailboxes; selected %s with %zu\n", loaded,
                model.mailboxes().size(), model.selectedMailboxID().value_or("-").c_str(),
                model.scope().selectedMailbox() ? model.scope().selectedMailbox()->messages.size() : 0);
    measure("unchanged refresh", [&] { QCoro::waitFor(model.refresh()); });

    {
        // The same build the view model starts after its first refresh, measured on its own.
        std::vector<MessagePtr> all;
        for (const Mailbox& mailbox : model.mailboxes())
            all.insert(all.end(), mailbox.messages.begin(), mailbox.messages.end());
        MessageSearchIndex index(model.backend().sharedStorage());
        const double rss = residentMiB();
        const double built = millisecondsOf([&] { index.build(all); });
        std::printf("search index build: %.1f ms, %zu cached records, %.1f MiB of text, RSS +%.1f MiB\n",
                    built, SearchTextCache::entryCount(),
                    static_cast<double>(SearchTextCache::byteCount()) / (1024.0 * 1024.0),
                    residentMiB() - rss);
    }
    // Give the view model's own build time to finish before the warm keystrokes.
    const auto wait = Clock::now();
    while (millisecondsSince(wait) < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    auto keystroke = [&](const char* label, const std::string& text) {
        const double ms = millisecondsOf([&] { model.setSearchText(text); });
        std::printf("keystroke %-34s %9.1f ms   %zu shown\n", label, ms, model.scope().currentMessages().size());
    };
    keystroke("rare term \"zqxj\"", "zqxj");
    keystroke("common term \"invoice\"", "invoice");
    keystroke("all-matching term \"e\"", "e");
    for (const std::string prefix : {"r", "re", "ref", "refu", "refun", "refund"})
        keystroke(("prefix \"" + prefix + "\"").c_str(), prefix);
    keystroke("two terms \"refund ticket\"", "refund ticket");
    keystroke("cleared", "");

    model.setActiveTag(std::string("release"));
    model.setSelectedMailboxID(std::nullopt);
    const double tagged = millisecondsOf([&] { (void)model.scope().currentMessages(); });
    std::printf("currentMessages with a tag active: %.1f ms (%zu messages); cached read %.3f ms\n", tagged,
                model.scope().currentMessages().size(), millisecondsOf([&] { (void)model.scope().currentMessages(); }));
    model.setSelectedMailboxID(model.mailboxes().front().name);

    std::vector<MessagePtr> toMark;
    for (const MessagePtr& message : model.scope().selectedMailbox()->messages) {
        if (!message->isRead)
            toMark.push_back(message);
        if (toMark.size() == 1000)
            break;
    }
    measure("marking 1,000 read", [&] { QCoro::waitFor(model.readState().markAsRead(toMark)); });
    std::printf("status: %s\n", model.statusMessage().value_or("-").c_str());
    measure("refresh after marking", [&] { QCoro::waitFor(model.refresh()); });
    std::printf("RSS of the view model and store: %.1f MiB\n", residentMiB() - before);
    return 0;
}
