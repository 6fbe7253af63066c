// StoreSearchTest.cpp - the store search gives exactly what the per-message loops it replaced gave
// over full records, in their order, over a generated corpus, whether the search texts are derived on
// the spot, read from the store's search text file, carried to changed records or read after restarts.
#include "EmailStorageTestSupport.hpp"
#include "SearchCorpus.hpp"

#include "store/SearchEvaluator.hpp"
#include "store/StoreSearch.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace postlark {
namespace {

using testing::idsOf;
using testing::StoreFixture;

class StoreSearchTest : public StoreFixture {
protected:
    void SetUp() override { testing::storeSearchCorpus(*storage, 400); }

public:
    /// Every filter query through the store search and through the walk with a limit (the wait's),
    /// compared with the loop over full records.
    void expectFilterResults(EmailStorage& store) {
        const std::map<UUID, EmailMessage> full = testing::fullRecords(store);
        const std::vector<MessagePtr> all = store.allMessages(true);
        for (const std::string& text : testing::corpusQueries()) {
            SCOPED_TRACE(text);
            const SearchQuery query = SearchQuery::parse(text);
            const std::vector<UUID> expected =
                testing::filterReference(store.allMessages(query.includesTrash), full, query);
            for (int pass = 0; pass < 2; ++pass)
                EXPECT_EQ(idsOf(StoreSearch(store).matching(query)), expected) << "pass " << pass;
            const std::vector<UUID> walked = testing::filterReference(all, full, query);
            for (std::size_t limit : {std::size_t{1}, std::size_t{3}, std::size_t{300}}) {
                const std::vector<UUID> prefix(walked.begin(),
                                               walked.begin() + std::min(limit, walked.size()));
                EXPECT_EQ(idsOf(StoreSearch::matching(query, all, limit)), prefix) << "limit " << limit;
            }
        }
    }

    /// Every term list through the word search of each mailbox, with and without limits, compared
    /// with the route's loop over full records.
    void expectWordResults(EmailStorage& store) {
        const std::map<UUID, EmailMessage> full = testing::fullRecords(store);
        for (const Mailbox& mailbox : store.mailboxes()) {
            for (const auto& terms : testing::corpusTermLists()) {
                SCOPED_TRACE(mailbox.name + ": " + terms.front());
                std::vector<UUID> whole;
                for (const MessagePtr& record : mailbox.messages)
                    if (auto found = full.find(record->id);
                        found != full.end() && testing::wordReference(found->second, terms))
                        whole.push_back(record->id);
                for (std::size_t limit :
                     {StoreSearch::unlimited, std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
                    const std::vector<UUID> expected(whole.begin(),
                                                     whole.begin() + std::min(limit, whole.size()));
                    for (int pass = 0; pass < 2; ++pass)
                        EXPECT_EQ(idsOf(StoreSearch::containingTerms(mailbox.messages, terms, limit)),
                                  expected)
                            << "limit " << limit << ", pass " << pass;
                }
            }
        }
    }

    /// Changes tags, read flags and places on a third of the messages: records the file's texts serve
    /// under new keys.
    void changeSome(EmailStorage& store) {
        const std::vector<MessagePtr> all = store.allMessages(true);
        for (std::size_t i = 0; i < all.size(); i += 3) {
            MessagePtr current = store.message(all[i]->id);
            if (i % 2 == 0)
                current = store.addTags(*current, {"later"});
            else
                current = store.removeTags(*current, {"urgent"});
            store.setReadState(current->id, !current->isRead);
            if (i % 9 == 0)
                store.deleteMessage(*store.message(current->id));
        }
    }

protected:
    using Check = std::function<void(StoreSearchTest&, EmailStorage&)>;

    /// Runs `check` on the store as its search texts come and go: while they are written, once written,
    /// after a restart (read from the file), after changes, and after a second restart.
    void inEveryState(const Check& check) {
        {
            SCOPED_TRACE("while the texts are written");
            check(*this, *storage);
        }
        storage->waitForSearchTexts();
        {
            SCOPED_TRACE("texts written");
            check(*this, *storage);
        }
        storage.reset();
        storage = reopened();
        {
            SCOPED_TRACE("after a restart");
            check(*this, *storage);
        }
        changeSome(*storage);
        storage->waitForSearchTexts();
        {
            SCOPED_TRACE("after changes");
            check(*this, *storage);
        }
        storage.reset();
        storage = reopened();
        {
            SCOPED_TRACE("after a second restart");
            check(*this, *storage);
        }
    }
};

TEST_F(StoreSearchTest, FilterQueriesGiveTheLoopResultsInOrder) {
    inEveryState(&StoreSearchTest::expectFilterResults);
}

TEST_F(StoreSearchTest, WordSearchGivesTheMailboxLoopResultsInOrder) {
    inEveryState(&StoreSearchTest::expectWordResults);
}

// A second store on the same root (another instance of the program) cannot use the first one's text
// file: it keeps its texts in memory, with the same results.
TEST_F(StoreSearchTest, ASecondStoreOnTheRootSearchesWithTextsInMemory) {
    storage->waitForSearchTexts();
    auto second = reopened();
    expectFilterResults(*second);
    expectWordResults(*second);
}

// Without stored texts the search reads each record's bodies where the record says they are; a record
// whose files have gone since it was listed is no result, and the search does not fail. (A store with
// a text file may still find it by its stored texts: it was in the listing searched.)
TEST_F(StoreSearchTest, WordSearchSkipsMessagesDeletedMeanwhile) {
    auto second = reopened(); // no text file of its own
    const std::vector<MessagePtr> before = second->allMessages(false);
    ASSERT_GT(before.size(), 2u);
    second->deleteMessage(*before[1]);
    const auto found = StoreSearch::containingTerms(before, {"tail"});
    EXPECT_EQ(std::count(found.begin(), found.end(), before[1]), 0);
    EXPECT_EQ(found.size(), before.size() - 1);
}

// Searches running at once share one listing; one still held by a search must never hide from
// a later search a message stored before it began.
TEST_F(StoreSearchTest, ConcurrentSearchesSeeEveryMessageStoredBeforeTheyBegan) {
    const StoreSearch search(*storage);
    const SearchQuery query = SearchQuery::parse("latecomer");
    std::atomic<std::size_t> stored{0};
    std::atomic<bool> done{false};
    std::atomic<int> stale{0};
    std::vector<std::thread> searchers;
    for (int t = 0; t < 4; ++t)
        searchers.emplace_back([&] {
            while (!done) {
                const std::size_t before = stored;
                const std::size_t found = search.matching(query).size();
                if (found < before || found > stored)
                    ++stale;
            }
        });
    for (int i = 0; i < 20; ++i) {
        storage->store("Subject: latecomer " + std::to_string(i) + "\r\n\r\nbody\r\n", "s@x.org", {"r@x.org"},
                       "inbox");
        ++stored;
    }
    done = true;
    for (std::thread& searcher : searchers)
        searcher.join();
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(search.matching(query).size(), 20u);
}

} // namespace
} // namespace postlark
