// MessageIndexTest.cpp - ordering, counters and tag entries of the store's in-memory index.
#include "store/MessageIndex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <random>

namespace postlark {
namespace {

// All bytes are zero except the last one, which is set to n. The ordering tests rely on these ids
// sorting as n does.
UUID idNumbered(std::uint8_t n) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = n;
    return UUID(bytes);
}

// Builds an immutable shared record with only the fields these tests read; tags go in through
// setTags.
MessagePtr record(const UUID& id, double time, std::string folder = "inbox", bool isRead = false,
                  std::vector<std::string> tags = {}) {
    EmailMessage m;
    m.id = id;
    m.folder = std::move(folder);
    m.receivedAt = Date{time};
    m.isRead = isRead;
    m.setTags(std::move(tags));
    return std::make_shared<const EmailMessage>(std::move(m));
}

// Each of the 5! = 120 insertion orders must give the same list. The newest record (5, at time
// 200) comes first, then the three records at time 100 by descending id (3, 2, 1), then 4 at time
// 50. Starting from the sorted order, next_permutation visits every order once.
TEST(MessageIndexTest, NewestFirstAndEqualTimesByDescendingIdInAnyInsertionOrder) {
    std::vector<MessagePtr> records = {record(idNumbered(1), 100), record(idNumbered(2), 100),
                                       record(idNumbered(3), 100), record(idNumbered(4), 50),
                                       record(idNumbered(5), 200)};
    const std::vector<UUID> expected = {idNumbered(5), idNumbered(3), idNumbered(2), idNumbered(1),
                                        idNumbered(4)};
    std::vector<std::size_t> order = {0, 1, 2, 3, 4};
    do {
        MessageIndex index;
        for (std::size_t i : order)
            index.upsert(records[i]);
        ASSERT_EQ(index.orderedIDs(true), expected);
        // No record is in the Trash, so both scopes list the same ids.
        ASSERT_EQ(index.orderedIDs(false), expected);
        ASSERT_EQ(index.at(0, true)->id, idNumbered(5));
    } while (std::next_permutation(order.begin(), order.end()));
}

// Upserting id 1 again, newer, in folder b and read, must move it ahead of id 2. Its old unread
// mark and its count under folder "a" must go away exactly once: 2 unread become 1, and "a" keeps
// only id 2.
TEST(MessageIndexTest, UpsertOfChangedRecordRepositionsAndAdjustsCountersOnce) {
    MessageIndex index;
    index.upsert(record(idNumbered(1), 100, "a", false));
    index.upsert(record(idNumbered(2), 200, "a", false));
    ASSERT_EQ(index.unread(true), 2);

    index.upsert(record(idNumbered(1), 300, "b", true)); // newer, other folder, read
    EXPECT_EQ(index.orderedIDs(true), (std::vector<UUID>{idNumbered(1), idNumbered(2)}));
    EXPECT_EQ(index.unread(true), 1);
    EXPECT_EQ(index.unread(false), 1);
    EXPECT_EQ(index.folderCounts(), (std::map<std::string, std::int64_t>{{"a", 1}, {"b", 1}}));
    EXPECT_EQ(index.size(true), 2u);
}

// A ".Trash" record appears in listings and unread counts only when withTrash is true.
TEST(MessageIndexTest, TrashRecordsCountOnlyWithTrash) {
    MessageIndex index;
    index.upsert(record(idNumbered(1), 100, ".Trash", false));
    index.upsert(record(idNumbered(2), 50, "inbox", false));
    EXPECT_EQ(index.orderedIDs(true), (std::vector<UUID>{idNumbered(1), idNumbered(2)}));
    EXPECT_EQ(index.orderedIDs(false), (std::vector<UUID>{idNumbered(2)}));
    EXPECT_EQ(index.unread(true), 2);
    EXPECT_EQ(index.unread(false), 1);

    // removeFolder drops the folder's records along with its folderCounts entry.
    index.removeFolder(".Trash");
    EXPECT_EQ(index.orderedIDs(true), (std::vector<UUID>{idNumbered(2)}));
    EXPECT_EQ(index.orderedIDs(false), (std::vector<UUID>{idNumbered(2)}));
    EXPECT_EQ(index.unread(true), 1);
    EXPECT_EQ(index.unread(false), 1);
    EXPECT_FALSE(index.folderCounts().contains(".Trash"));
}

// Tags group under a case-folded key, so "Foo" and "foo" share the entry "foo" with three ids.
// spellings counts each written form. The smallest spelling is "Foo", because uppercase sorts
// before lowercase by byte, and tagCounts reports the group under it with a total of 3.
TEST(MessageIndexTest, TagEntriesMergeSpellingsAndVanishWithTheirLastMessage) {
    MessageIndex index;
    index.upsert(record(idNumbered(1), 1, "inbox", false, {"Foo"}));
    index.upsert(record(idNumbered(2), 2, "inbox", false, {"Foo", "bar"}));
    index.upsert(record(idNumbered(3), 3, "inbox", false, {"foo"}));

    const auto& entry = index.tagsByFold().at("foo");
    EXPECT_EQ(entry.ids.size(), 3u);
    EXPECT_EQ(entry.spellings, (std::map<std::string, std::int64_t>{{"Foo", 2}, {"foo", 1}}));
    EXPECT_EQ(entry.smallestSpelling(), "Foo");
    EXPECT_EQ(index.tagCounts(), (std::map<std::string, std::int64_t>{{"Foo", 3}, {"bar", 1}}));

    // Once no message carries any spelling of foo, its entry is erased rather than kept at zero.
    index.upsert(record(idNumbered(1), 1, "inbox", false, {}));
    index.upsert(record(idNumbered(2), 2, "inbox", false, {"bar"}));
    index.remove(idNumbered(3));
    EXPECT_FALSE(index.tagsByFold().contains("foo"));
    EXPECT_EQ(index.tagCounts(), (std::map<std::string, std::int64_t>{{"bar", 1}}));
}

// addFolder registers a name apart from messages. "inbox" stays in folders() after its last
// message goes, while folderCounts keeps no zero entry.
TEST(MessageIndexTest, RemovingLastMessageOfFolderKeepsTheFolderName) {
    MessageIndex index;
    index.addFolder("inbox");
    index.upsert(record(idNumbered(1), 1, "inbox"));
    index.remove(idNumbered(1));
    index.remove(idNumbered(9)); // not indexed: no-op
    EXPECT_TRUE(index.folderCounts().empty());
    EXPECT_TRUE(index.folders().contains("inbox"));
    EXPECT_EQ(index.size(true), 0u);
    EXPECT_EQ(index.unread(true), 0);
    // An index past the end yields nullptr.
    EXPECT_EQ(index.at(0, true), nullptr);
}

// The bulk build used by the index load must give exactly what one upsert per record gives,
// including later duplicates replacing earlier ones.
TEST(MessageIndexTest, BuildMatchesSequentialUpserts) {
    // The fixed seed makes the 300 records repeatable. Ids come from only 200 values, so some
    // repeat, and build must let the later duplicate win as upsert does. The two tags may be
    // equal, or differ only in case.
    std::mt19937 random(7);
    const std::vector<std::string> folders = {"a", "b", ".Trash"};
    const std::vector<std::string> tags = {"x", "X", "y", "z"};
    std::vector<MessagePtr> records;
    for (int i = 0; i < 300; ++i) {
        auto id = idNumbered(static_cast<std::uint8_t>(random() % 200));
        records.push_back(record(id, static_cast<double>(random() % 20), folders[random() % 3],
                                 random() % 2 == 0, {tags[random() % 4], tags[random() % 4]}));
    }
    MessageIndex sequential;
    for (const auto& r : records)
        sequential.upsert(r);
    MessageIndex built = MessageIndex::build(records, {});

    for (bool withTrash : {true, false}) {
        SCOPED_TRACE(withTrash);
        EXPECT_EQ(built.orderedIDs(withTrash), sequential.orderedIDs(withTrash));
        EXPECT_EQ(built.unread(withTrash), sequential.unread(withTrash));
    }
    EXPECT_EQ(built.folderCounts(), sequential.folderCounts());
    EXPECT_EQ(built.tagCounts(), sequential.tagCounts());
    for (const auto& [key, entry] : sequential.tagsByFold()) {
        EXPECT_EQ(built.tagsByFold().at(key).ids, entry.ids);
        EXPECT_EQ(built.tagsByFold().at(key).spellings, entry.spellings);
    }

    // Removing everything one by one leaves an empty, consistent index.
    for (const UUID& id : sequential.orderedIDs(true))
        sequential.remove(id);
    EXPECT_EQ(sequential.size(true), 0u);
    EXPECT_EQ(sequential.size(false), 0u);
    EXPECT_EQ(sequential.unread(true), 0);
    EXPECT_EQ(sequential.unread(false), 0);
    EXPECT_TRUE(sequential.tagsByFold().empty());
    EXPECT_TRUE(sequential.folderCounts().empty());
}

/// The counts the index keeps per scope, computed the slow way from its listings.
struct ScopeCounts {
    // bytesAll sums the size of every record and bytesVisible only those outside the Trash. An
    // unset size counts as 0.
    std::int64_t bytesAll = 0;
    std::int64_t bytesVisible = 0;
    std::map<std::string, std::int64_t> folderUnread;
    std::map<std::string, std::int64_t> visibleTags;

    // Recomputes from messages(true). Unread is counted per folder, Trash included. Tags outside
    // the Trash are folded with ASCII tolower and counted once per occurrence, under the group's
    // smallest spelling. Example: "Yy" and "yY" both fold to "yy", and since "Yy" < "yY", both
    // count under "Yy".
    static ScopeCounts walked(const MessageIndex& index) {
        ScopeCounts result;
        std::map<std::string, std::pair<std::string, std::int64_t>> byKey;
        for (const MessagePtr& m : index.messages(true)) {
            result.bytesAll += m->size.value_or(0);
            if (!m->isRead)
                ++result.folderUnread[m->folder];
            if (m->isInTrash())
                continue;
            result.bytesVisible += m->size.value_or(0);
            for (const std::string& tag : m->tags()) {
                std::string key = tag;
                std::transform(key.begin(), key.end(), key.begin(),
                               [](unsigned char c) { return std::tolower(c); });
                // try_emplace keeps the first spelling seen; the comparison below replaces it with
                // any smaller one.
                auto [entry, inserted] = byKey.try_emplace(key, tag, 0);
                ++entry->second.second;
                if (tag < entry->second.first)
                    entry->second.first = tag;
            }
        }
        for (const auto& [key, entry] : byKey)
            result.visibleTags[entry.first] = entry.second;
        return result;
    }
    // Reads the counts the index maintains. The brace order matches the member declaration order.
    static ScopeCounts kept(const MessageIndex& index) {
        return {index.totalSize(true), index.totalSize(false), index.folderUnread(),
                index.visibleTagCounts()};
    }
    // The defaulted equality compares all four members, so any drift between the kept and walked
    // counts fails the assertion.
    bool operator==(const ScopeCounts&) const = default;
};

// Gives gtest a readable value when the comparison fails; folderUnread is shown only by its size.
void PrintTo(const ScopeCounts& counts, std::ostream* out) {
    *out << "bytes " << counts.bytesAll << "/" << counts.bytesVisible << ", unread folders "
         << counts.folderUnread.size() << ", visible tags {";
    for (const auto& [tag, count] : counts.visibleTags)
        *out << tag << ":" << count << " ";
    *out << "}";
}

// Byte totals, unread per folder and tag counts outside the Trash follow every kind of change:
// moves into and out of the Trash, tag and read-state changes, removals, folder removal and the
// bulk build. The smallest spelling is the smallest among the messages counted.
TEST(MessageIndexTest, ScopeCountsFollowEveryChangeAsAWalkWouldFindThem) {
    // Runs 600 seeded steps: 70% upserts, 20% removals of a random id that may be absent, and 10%
    // folder removals. After every step the kept counts must equal a walk.
    std::mt19937 random(11);
    const std::vector<std::string> folders = {"a", "b", ".Trash"};
    const std::vector<std::string> tags = {"x", "X", "y", "Yy", "yY"};
    auto randomRecord = [&] {
        auto id = idNumbered(static_cast<std::uint8_t>(random() % 60));
        EmailMessage m = *record(id, static_cast<double>(random() % 20), folders[random() % 3],
                                 random() % 2 == 0, {tags[random() % 5], tags[random() % 5]});
        // Three records in four get a size and the rest leave it unset, so the value_or(0) case is
        // exercised too.
        if (random() % 4 != 0)
            m.size = static_cast<std::int64_t>(random() % 1000);
        return std::make_shared<const EmailMessage>(std::move(m));
    };
    MessageIndex index;
    std::vector<MessagePtr> upserted;
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        const auto choice = random() % 10;
        if (choice < 7) {
            upserted.push_back(randomRecord());
            index.upsert(upserted.back());
        } else if (choice < 9) {
            index.remove(idNumbered(static_cast<std::uint8_t>(random() % 60)));
        } else {
            index.removeFolder(folders[random() % 3]);
        }
        ASSERT_EQ(ScopeCounts::kept(index), ScopeCounts::walked(index));
    }
    // Builds from the whole upsert history, duplicates included.
    EXPECT_EQ(ScopeCounts::kept(MessageIndex::build(upserted, {})),
              ScopeCounts::walked(MessageIndex::build(upserted, {})));
}

// tagCounts covers Trash records as well. visibleTagCounts takes its spellings only from the
// messages it counts, so inbox "foo" is shown as "foo" even though Trash holds "Foo".
TEST(MessageIndexTest, TagCountsOutsideTheTrashTakeTheSpellingsOfTheMessagesCounted) {
    MessageIndex index;
    index.upsert(record(idNumbered(1), 1, ".Trash", false, {"Foo"}));
    index.upsert(record(idNumbered(2), 2, "inbox", false, {"foo", "bar"}));
    index.upsert(record(idNumbered(3), 3, ".Trash", false, {"only-trash"}));
    EXPECT_EQ(index.tagCounts(),
              (std::map<std::string, std::int64_t>{{"Foo", 2}, {"bar", 1}, {"only-trash", 1}}));
    EXPECT_EQ(index.visibleTagCounts(), (std::map<std::string, std::int64_t>{{"bar", 1}, {"foo", 1}}));

    // Moving id 1 out of the Trash brings "Foo" back as the smallest spelling, with a count of 2.
    index.upsert(record(idNumbered(1), 1, "inbox", false, {"Foo"})); // out of the Trash
    EXPECT_EQ(index.visibleTagCounts(), (std::map<std::string, std::int64_t>{{"Foo", 2}, {"bar", 1}}));
    index.upsert(record(idNumbered(2), 2, ".Trash", false, {"foo", "bar"})); // into the Trash
    EXPECT_EQ(index.visibleTagCounts(), (std::map<std::string, std::int64_t>{{"Foo", 1}}));
}

std::vector<UUID> idsOf(const std::vector<MessagePtr>& records) {
    std::vector<UUID> ids;
    for (const MessagePtr& r : records)
        ids.push_back(r->id);
    return ids;
}

// listingSince(nullopt) gives the whole listing and a generation stamp. Given that stamp later, it
// lists only records changed since then, each once, in listing order. Id 4 came and went, so it is
// absent. Id 1 is now in the Trash, so it shows only with the Trash.
TEST(MessageIndexTest, ListingSinceGivesTheChangedRecordsAsTheListingWould) {
    MessageIndex index = MessageIndex::build({record(idNumbered(1), 100), record(idNumbered(2), 200)}, {});
    MessageIndex::Listing whole = index.listingSince(std::nullopt, true);
    EXPECT_TRUE(whole.isWhole);
    EXPECT_EQ(idsOf(whole.messages), (std::vector<UUID>{idNumbered(2), idNumbered(1)}));
    const std::uint64_t stamp = whole.generation;

    index.upsert(record(idNumbered(3), 50));                  // new, older than the rest
    index.upsert(record(idNumbered(1), 100, "inbox", true));  // changed twice: listed once
    index.upsert(record(idNumbered(1), 100, ".Trash", true)); // now in the Trash
    index.upsert(record(idNumbered(4), 300));
    index.remove(idNumbered(4)); // gone again: nothing to look at
    index.upsert(record(idNumbered(5), 400));

    MessageIndex::Listing withTrash = index.listingSince(stamp, true);
    EXPECT_FALSE(withTrash.isWhole);
    EXPECT_EQ(withTrash.generation, index.generation());
    EXPECT_EQ(idsOf(withTrash.messages), (std::vector<UUID>{idNumbered(5), idNumbered(1), idNumbered(3)}));
    EXPECT_EQ(idsOf(index.listingSince(stamp, false).messages), (std::vector<UUID>{idNumbered(5), idNumbered(3)}));
    // A stamp equal to the current generation yields no records.
    EXPECT_TRUE(index.listingSince(withTrash.generation, true).messages.empty());

    // A stamp the log no longer reaches back to, or one of another index value, gets everything.
    const std::uint64_t beforeFlood = index.generation();
    index.upsert(record(idNumbered(6), 500));
    const std::uint64_t afterFirst = index.generation();
    for (std::size_t i = 0; i < MessageIndex::changeLogCapacity; ++i)
        index.upsert(record(idNumbered(7), static_cast<double>(600 + i)));
    EXPECT_TRUE(index.listingSince(beforeFlood, true).isWhole);
    MessageIndex::Listing reachable = index.listingSince(afterFirst, true);
    EXPECT_FALSE(reachable.isWhole);
    EXPECT_EQ(idsOf(reachable.messages), (std::vector<UUID>{idNumbered(7)}));
    // A rebuilt index keeps its own generations, so a stamp from the old index gets the whole
    // listing: ids 1, 2, 3, 5, 6 and 7, six records.
    MessageIndex reloaded = MessageIndex::build(index.messages(true), {});
    EXPECT_TRUE(reloaded.listingSince(index.generation(), true).isWhole);
    EXPECT_EQ(reloaded.listingSince(index.generation(), true).messages.size(), 6u);
}

} // namespace
} // namespace postlark
