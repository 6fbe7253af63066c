// search_bench.cpp - filter-query latency over 100,000 in-memory records and the cost of a waiter's re-check;
// with --store N: queries over the records of a store of N generated messages, cold (first search
// after a load) and warm; with --root ROOT: the same over an existing store (one kept by store_bench --keep).
#include "BenchMessages.hpp"
#include "BenchTiming.hpp"

#include "model/EmailMessage.hpp"
#include "store/EmailStorage.hpp"
#include "store/SearchEvaluator.hpp"
#include "store/SearchQuery.hpp"
#include "store/SearchTextCache.hpp"
#include "waiting/MessageArrivalBus.hpp"
#include "waiting/MessageWaiter.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace postlark;
using postlark::bench::Clock;
using postlark::bench::millisecondsSince;

// Number of in-memory records main builds for the default mode; every label and the waiter figures
// assume 100,000.
constexpr std::size_t messageCount = 100'000;
// Passes per timed task in measure; with 7 sorted times the median is the fourth (index 3), and
// searchStore prints this as "the best of 7".
constexpr int runs = 7;

/// A record as the store would index it for bench message `index`: parsed headers, plain-text and
/// HTML bodies of about 1.7 KB of words, an attachment on every tenth, tags on some, a few
/// non-ASCII lines, 2% in the Trash, receive times spread over 2024.
MessagePtr makeRecord(std::size_t index) {
    // Seeded with index + 1, so record 0 gets seed 1 and each record's content follows from its
    // index alone.
    bench::detail::BenchRandom random(index + 1);
    static const std::vector<std::string> mailboxes = {"inbox", "signup", "alerts", "newsletters"};
    static const std::vector<std::string> domains = {"example.com", "shop.example", "mail.test",
                                                     "corp.example"};

    // The id is random, so ids differ between runs even where the rest of the record repeats.
    auto message = std::make_shared<EmailMessage>();
    message->id = UUID::random();
    std::string sender =
        "sender" + std::to_string(random.below(40)) + "@" + domains[random.below(domains.size())];
    std::string recipient = "user" + std::to_string(random.below(200)) + "@example.org";
    message->envelopeFrom = sender;
    message->recipients = {recipient};
    // Every fiftieth record (indexes 49, 99, 149, ...) goes to the Trash with inbox as its
    // original folder, giving 2,000 of 100,000; the rest draw one of the four mailboxes.
    message->folder =
        index % 50 == 49 ? std::string(trashFolderName) : mailboxes[random.below(mailboxes.size())];
    if (message->folder == trashFolderName)
        message->originalFolder = "inbox";
    // Records sit 300 s apart, so index 12 lands one hour after the first and index 99,999 about
    // 347 days later.
    message->receivedAt =
        Date::fromUnix(1704067200.0 + static_cast<double>(index) * 300.0); // from 2024-01-01
    // The number 100000 + index makes every subject distinct even when the drawn words repeat.
    message->subject = "Your " + bench::detail::words(random, 3) + " #" + std::to_string(100000 + index);

    std::string body;
    // Six paragraphs of 40 words each make up most of the body text the full-text queries scan.
    for (int p = 0; p < 6; ++p)
        body += bench::detail::words(random, 40) + "\n\n";
    // Indexes divisible by 25 get a line with non-ASCII letters, the only records a value such as
    // "münchen" can match.
    if (index % 25 == 0)
        body += "Gr\u00FC\u00DFe aus M\u00FCnchen \u2014 Stra\u00DFe " + std::to_string(index) + "\n";
    body += "Open: https://app.example.com/" + bench::detail::words(random, 1) +
            "?token=" + std::to_string(random.next());
    message->plainTextBody = body;
    message->textBody = body;
    message->htmlBody = "<html><body><p>" + body + "</p></body></html>";
    message->bodyPreview = body.substr(0, 200);
    message->rawDataRelativePath = message->folder + "/" + message->id.string() + "/raw.eml";
    // Records ending in 9, the ones with an attachment, get 4200 more than the base of 4000 plus
    // the random draw, so they tend to pass size clauses such as larger:7k.
    message->size = static_cast<std::int64_t>(4000 + random.below(4000) + (index % 10 == 9 ? 4200 : 0));
    message->headers = {{"Return-Path", "<" + sender + ">"},
                        {"From", "Sender " + std::to_string(index % 40) + " <" + sender + ">"},
                        {"To", "<" + recipient + ">"},
                        {"Subject", message->subject},
                        {"Date", "Sat, 12 Dec 2026 10:00:00 +0000"},
                        {"Message-ID", "<" + std::to_string(index) + "@bench.example>"},
                        {"MIME-Version", "1.0"},
                        {"Content-Type", "multipart/alternative; boundary=\"ALT\""},
                        {"Envelope-From", sender},
                        {"Envelope-To", recipient}};
    // Indexes ending in 9 carry one PDF attachment; those ending in 19 (every twentieth) also get
    // a content ID.
    if (index % 10 == 9) {
        std::optional<std::string> contentID;
        if (index % 20 == 19)
            contentID = "att" + std::to_string(index) + "@bench.example";
        message->attachments.emplace_back(UUID::random(), "invoice-" + std::to_string(index) + ".pdf",
                                          "application/pdf", 3000, EmailAttachment::Storage::file("x"),
                                          contentID, std::nullopt, "attachment", std::nullopt);
    }
    // Multiples of 7 get "urgent" and multiples of 13 get "billing", so multiples of 91 (index 0
    // among them) carry both.
    std::vector<std::string> tags;
    if (index % 7 == 0)
        tags.push_back("urgent");
    if (index % 13 == 0)
        tags.push_back("billing");
    message->setTags(tags);
    message->isRead = random.below(2) == 0;
    return message;
}

/// Runs `work` several times; the minimum and median in milliseconds.
std::pair<double, double> measure(const std::function<void()>& work) {
    // Times are kept per pass and sorted, so front() is the fastest and the middle entry is the
    // median.
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        work();
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

void searchLatencies(const std::vector<MessagePtr>& all) {
    const char* queries[] = {
        "invoice",                               // a common word: text of every message until found
        "zzyzx",                                 // a word that never occurs: every message's full text
        "from:sender7",                          // address parsing of the From header
        "to:user42@example.org",                 // address parsing of the To header
        "tag:urgent",                            //
        "is:unread",                             //
        "has:attachment",                        //
        "larger:7k",                             //
        "after:2024-03-01 before:2024-06-01",    // a date range
        "subject:weekly",                        //
        "-newsletter",                           // negation: full text of every message
        "from:sender7 has:attachment is:unread", // cheap clauses after an address clause
        "in:trash m\u00FCnchen",                 // non-ASCII value, Trash included
    };

    // Without the cache (records evaluated by reference): every search derives every text again.
    std::printf("%-42s %10s %10s %9s\n", "uncached (by reference), 100,000 messages", "min ms", "median ms",
                "matches");
    // matchesQuery receives *message, a plain reference, so the rows compare against the
    // shared-pointer form below; the same two queries appear in both tables.
    for (const char* text : {"zzyzx", "from:sender7"}) {
        std::size_t matches = 0;
        auto [best, median] = measure([&] {
            SearchQuery query = SearchQuery::parse(text);
            matches = 0;
            for (const MessagePtr& message : all)
                matches += SearchEvaluator::matchesQuery(query, *message) ? 1 : 0;
        });
        std::printf("%-42s %10.1f %10.1f %9zu\n", text, best, median, matches);
    }

    // Shared records, as the store hands them out: the first search of a kind fills the cache.
    std::printf("\n%-42s %10s %10s %9s %9s\n", "cached (shared records), 100,000 messages", "first ms",
                "min ms", "median ms", "matches");
    // Each query runs once alone ("first", when its cache entries are filled) and then seven more
    // times through measure, all over the same 100,000 shared records.
    for (const char* text : queries) {
        std::size_t matches = 0;
        auto search = [&] {
            SearchQuery query = SearchQuery::parse(text);
            matches = 0;
            // Here matchesQuery is handed the shared pointer itself rather than the record it
            // points to.
            for (const MessagePtr& message : all)
                matches += SearchEvaluator::matchesQuery(query, message) ? 1 : 0;
        };
        auto firstStart = Clock::now();
        search();
        double first = millisecondsSince(firstStart);
        auto [best, median] = measure(search);
        std::printf("%-42s %10.1f %10.1f %9.1f %9zu\n", text, first, best, median, matches);
    }
    // Read after every query has run, so the figures cover what all of them left in the cache.
    std::printf("cache: %zu entries, %.1f MiB of text\n", SearchTextCache::entryCount(),
                static_cast<double>(SearchTextCache::byteCount()) / (1024.0 * 1024.0));
}

void recheckCosts(const std::vector<MessagePtr>& all) {
    std::printf("\nwaiter re-check over 100,000 messages\n");
    // Trash records are left out; 98,000 of the 100,000 stay.
    std::vector<MessagePtr> visible;
    for (const MessagePtr& message : all) {
        if (!message->isInTrash())
            visible.push_back(message);
    }

    // Times copying the whole visible listing; an empty copy ends the program, so the listing must
    // hold at least one record.
    auto [copyBest, copyMedian] = measure([&] {
        std::vector<MessagePtr> copy = visible;
        if (copy.empty())
            std::abort();
    });
    std::printf("%-58s %8.1f ms (median %.1f)\n", "listing copy (what allMessages hands out)", copyBest,
                copyMedian);

    MessageWaiter::SeenSet seen;
    // One SeenSet over every visible record, reused by the next check as the all-seen case.
    auto [seenBest, seenMedian] = measure([&] { seen = MessageWaiter::SeenSet::of(visible); });
    std::printf("%-58s %8.1f ms (median %.1f)\n", "seen set, built once per wait", seenBest, seenMedian);

    SearchQuery query = MessageWaiter::parseQuery("subject:\"never there\"");
    auto [unseenBest, unseenMedian] = measure([&] {
        // A new copy of the listing is passed on each pass, so its cost is part of the figure; a
        // match on the never-present subject aborts.
        if (MessageWaiter::firstMatch(query, std::vector<MessagePtr>(visible), seen))
            std::abort();
    });
    std::printf("%-58s %8.1f ms (median %.1f)\n", "re-check, nothing new (all seen; includeExisting false)",
                unseenBest, unseenMedian);

    // An empty SeenSet leaves every record unseen, so firstMatch tests the text query against all
    // 98,000.
    MessageWaiter::SeenSet none;
    SearchQuery textQuery = MessageWaiter::parseQuery("zzyzx");
    auto [fullBest, fullMedian] = measure([&] {
        if (MessageWaiter::firstMatch(textQuery, std::vector<MessagePtr>(visible), none))
            std::abort();
    });
    std::printf("%-58s %8.1f ms (median %.1f)\n", "re-check, includeExisting, text query without match",
                fullBest, fullMedian);
}

/// Many concurrent waits on one event-loop thread over an in-memory listing: one arrival wakes all.
void waiterRoundTrip(const std::vector<MessagePtr>& all, int waiters) {
    // The listing is read by the event-loop thread and changed by this one, so both sides take
    // this mutex.
    std::mutex mutex;
    std::vector<MessagePtr> listing;
    for (const MessagePtr& message : all) {
        if (!message->isInTrash())
            listing.push_back(message);
    }
    MessageWaiter::StoreReads reads;
    // Returns a copy of the current listing taken under the lock; the other two Listing fields are
    // fixed at 0 and true.
    reads.listing = [&](std::optional<std::uint64_t>, bool) {
        std::lock_guard guard(mutex);
        return MessageIndex::Listing{listing, 0, true};
    };
    // Counts listing reads; main waits on it to know when the waits are in place.
    std::atomic<int> firstChecks{0};
    MessageWaiter::StoreReads counted = reads;
    counted.listing = [&](std::optional<std::uint64_t> since, bool withTrash) {
        auto result = reads.listing(since, withTrash);
        ++firstChecks;
        return result;
    };
    auto bus = std::make_shared<MessageArrivalBus>();
    // The waiter reads through the counting wrapper, never through reads directly.
    MessageWaiter waiter(counted, bus);

    asio::io_context io;
    std::vector<std::future<MessageWaiter::Outcome>> outcomes;
    auto setUp = Clock::now();
    // Every wait is queued on io before the loop thread starts running it, each with a 60 s
    // timeout and false as its third argument.
    for (int i = 0; i < waiters; ++i)
        outcomes.push_back(
            asio::co_spawn(io, waiter.wait("subject:\"bench arrival\"", 60, false), asio::use_future));
    std::thread loop([&] { io.run(); });
    // Sleeps in 200 µs steps until the listing has been read twice per wait, 200 reads for 100
    // waits; setUpMs covers spawning plus those reads.
    while (firstChecks < 2 * waiters)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    double setUpMs = millisecondsSince(setUp);

    // Copies the newest record but with a new id and the subject the waits ask for, so only it can
    // match.
    auto fresh = std::make_shared<EmailMessage>(*all.front());
    fresh->id = UUID::random();
    fresh->subject = "Bench arrival";
    fresh->folder = "inbox";
    fresh->receivedAt = Date::now();
    {
        std::lock_guard guard(mutex);
        // Inserted at the front to keep the listing newest first, and before publish so every
        // woken wait sees it.
        listing.insert(listing.begin(), fresh);
    }
    auto published = Clock::now();
    bus->publish();
    // Each get blocks until its wait returns; an outcome other than the fresh record aborts, so
    // wakeMs ends only when all waits have returned it.
    for (auto& outcome : outcomes) {
        if (outcome.get().message != fresh)
            std::abort();
    }
    double wakeMs = millisecondsSince(published);
    // io.run returns once the completed waits leave it no work, so the join follows the last
    // outcome.
    loop.join();
    std::printf("%-58s %8.1f ms\n",
                ("start " + std::to_string(waiters) + " waits (seen sets + first checks)").c_str(), setUpMs);
    std::printf("%-58s %8.1f ms\n",
                ("one arrival -> all " + std::to_string(waiters) + " waits return it").c_str(), wakeMs);
}

/// The records of `query` over the listing, as a route would ask (with the parallel fill where the
/// evaluator offers it).
std::size_t countMatches(const SearchQuery& query, const std::vector<MessagePtr>& all) {
#if __has_include("store/LightRecord.hpp")
    // When the LightRecord header is present the evaluator's matching call is counted; otherwise
    // each record is tested one by one.
    return SearchEvaluator::matching(query, all).size();
#else
    std::size_t matches = 0;
    for (const MessagePtr& message : all)
        matches += SearchEvaluator::matchesQuery(query, message) ? 1 : 0;
    return matches;
#endif
}

/// Cold and warm searches over the store at `root`.
void searchStore(const std::filesystem::path& root) {
    std::printf("first search after a cold load, then the best of %d\n", runs);
    std::printf("%-36s %10s %10s %9s\n", "query", "cold ms", "warm ms", "matches");
    for (const char* text :
         {"invoice", "zzyzx", "from:sender7", "tag:urgent", "subject:weekly", "-newsletter"}) {
        // A new EmailStorage per query, so each query's first search follows a fresh load.
        EmailStorage storage(root);
        // Loads the index before the clock starts.
        storage.counts(true); // the load is store_bench's figure, not this one's
        SearchQuery query = SearchQuery::parse(text);
        auto start = Clock::now();
        // The cold figure includes allMessages, with Trash included only when the query asks for
        // it.
        std::size_t matches = countMatches(query, storage.allMessages(query.includesTrash));
        double cold = millisecondsSince(start);
        auto [best, median] = measure([&] { countMatches(query, storage.allMessages(query.includesTrash)); });
        std::printf("%-36s %10.1f %10.1f %9zu\n", text, cold, best, matches);
    }
}

void storeSearch(std::size_t count) {
    // mkdtemp replaces the trailing XXXXXX in place; failure aborts before anything is stored.
    std::string pattern = (std::filesystem::temp_directory_path() / "postlark-search-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    const std::filesystem::path root = std::filesystem::path(pattern) / "store";
    {
        // The writing storage goes out of scope before searchStore opens its own on the same root.
        EmailStorage storage(root);
        for (std::size_t i = 0; i < count; ++i) {
            bench::BenchMessage message = bench::generateMessage(i);
            storage.store(message.raw, message.envelopeFrom, message.recipients, message.mailbox);
        }
    }
    std::printf("store of %zu messages: ", count);
    searchStore(root);
    std::error_code error;
    // Removes the whole temporary directory, not just the store under it; an error is ignored.
    std::filesystem::remove_all(pattern, error);
}

} // namespace

int main(int argc, char** argv) {
    // Only the exact forms "--root ROOT" and "--store N" select the store modes; anything else
    // runs the in-memory benchmarks.
    if (argc == 3 && std::string(argv[1]) == "--root") {
        // Unbuffered, so each row appears as soon as it is printed.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        searchStore(argv[2]);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--store") {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        storeSearch(static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10)));
        return 0;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    auto start = Clock::now();
    std::vector<MessagePtr> all;
    all.reserve(messageCount);
    for (std::size_t i = 0; i < messageCount; ++i)
        all.push_back(makeRecord(messageCount - 1 - i)); // newest first, as the store lists them
    std::printf("generated %zu records in %.0f ms\n\n", all.size(), millisecondsSince(start));

    searchLatencies(all);
    recheckCosts(all);
    std::printf("\n");
    waiterRoundTrip(all, 100);
    return 0;
}
