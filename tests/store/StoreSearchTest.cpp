// StoreSearchTest.cpp - the store search gives exactly what the per-message loops it replaced gave,
// in their order, over a generated corpus of light records.
#include "EmailStorageTestSupport.hpp"

#include "store/SearchEvaluator.hpp"
#include "store/StoreSearch.hpp"
#include "text/CaseFolding.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

namespace postlark {
namespace {

using testing::StoreFixture;

std::vector<UUID> idsOf(const std::vector<MessagePtr>& records) {
    std::vector<UUID> ids;
    for (const MessagePtr& record : records)
        ids.push_back(record->id);
    return ids;
}

/// A corpus that reaches every text the two rules read: plain, HTML-only and two-body messages,
/// envelope senders apart from the From field, several recipients, non-ASCII subjects whose
/// lower-casing depends on context, tags, the Trash and several mailboxes.
class StoreSearchTest : public StoreFixture {
protected:
    void SetUp() override {
        const char* words[] = {"alpha", "Bravo", "charlie", "DELTA", "echo", "foxtrot", "ΣΟΦΟΣ", "İstanbul"};
        for (int i = 0; i < 600; ++i) {
            std::string body;
            for (int w = 0; w < 30; ++w)
                body += std::string(words[(i * 5 + w * 3) % 8]) + (w % 7 == 0 ? "\r\n" : " ");
            body += i % 11 == 0 ? " tailmarker" : " tail";
            const std::string n = std::to_string(i);
            const std::string head = "From: Person " + std::to_string(i % 5) + " <p" + std::to_string(i % 5) +
                                     "@x.org>\r\nTo: r" + std::to_string(i % 3) +
                                     "@x.org, Second <two@x.org>\r\n" +
                                     "Subject: " + (i % 9 == 0 ? "Σ ΟΔΟΣ " : "report ") + n + "\r\n";
            std::string raw;
            if (i % 4 == 0)
                raw = head + "Content-Type: text/html\r\n\r\n<p>" + body + " <b>htmlonly" +
                      std::to_string(i % 3) + "</b></p>\r\n";
            else if (i % 4 == 1)
                raw = head +
                      "Content-Type: multipart/alternative; boundary=q\r\n\r\n--q\r\n"
                      "Content-Type: text/plain\r\n\r\n" +
                      body + "\r\n--q\r\nContent-Type: text/html\r\n\r\n<i>htmlpart" + n +
                      "</i>\r\n--q--\r\n";
            else
                raw = head + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
            MessagePtr stored = storage->store(raw, "bounce" + std::to_string(i % 7) + "@shop.test",
                                               {"r" + std::to_string(i % 3) + "@x.org", "cc@x.org"},
                                               i % 3 == 0 ? "inbox" : "other");
            if (i % 6 == 0)
                storage->addTags(*stored, {"urgent"});
            if (i % 13 == 0)
                storage->setReadState(stored->id, true);
            if (i % 10 == 0)
                storage->moveToTrash(*storage->message(stored->id));
        }
    }
};

TEST_F(StoreSearchTest, FilterQueriesGiveTheLoopResultsInOrder) {
    const char* queries[] = {"",
                             "tailmarker",
                             "htmlonly1",
                             "alpha bravo",
                             "-foxtrot",
                             "\"charlie delta\"",
                             "from:p1 echo",
                             "to:two@x.org tail",
                             "tag:urgent tail",
                             "in:trash tailmarker",
                             "subject:οδος",
                             "σοφος",
                             "istanbul",
                             "is:unread htmlonly",
                             "zzz",
                             "in:other -alpha",
                             "is:read OR tag:urgent"};
    auto restarted = reopened();
    for (EmailStorage* store : {storage.get(), restarted.get()}) {
        for (const char* text : queries) {
            SCOPED_TRACE(text);
            const SearchQuery query = SearchQuery::parse(text);
            // The loop the compatibility routes and the agent's search tool ran.
            std::vector<MessagePtr> expected = store->allMessages(query.includesTrash);
            if (!query.clauses.empty())
                std::erase_if(expected, [&](const MessagePtr& message) {
                    return !SearchEvaluator::matchesQuery(query, message);
                });
            for (int pass = 0; pass < 2; ++pass) // cold, then from the cached texts
                EXPECT_EQ(idsOf(StoreSearch(*store).matching(query)), idsOf(expected)) << "pass " << pass;

            // The wait's walk: the first candidate that matches, or none; and short prefixes.
            const std::vector<MessagePtr> all = store->allMessages(true);
            std::vector<MessagePtr> walked;
            for (const MessagePtr& message : all)
                if (SearchEvaluator::matchesQuery(query, message))
                    walked.push_back(message);
            for (std::size_t limit : {std::size_t{1}, std::size_t{3}, std::size_t{300}}) {
                std::vector<MessagePtr> prefix(walked.begin(),
                                               walked.begin() + std::min(limit, walked.size()));
                EXPECT_EQ(idsOf(StoreSearch::matching(query, all, limit)), idsOf(prefix))
                    << "limit " << limit;
            }
        }
    }
}

/// The word search as the mailbox route ran it: each field lower-cased, each term looked up field
/// by field, bodies read for each row in turn, stopping at the limit.
std::vector<MessagePtr> wordSearchLoop(EmailStorage& store, const Mailbox& mailbox,
                                       const std::vector<std::string>& terms, std::size_t limit) {
    std::vector<MessagePtr> rows;
    for (const MessagePtr& message : mailbox.messages) {
        if (rows.size() >= limit)
            break;
        std::optional<FullMessage> full = store.withBodies(*message);
        if (!full)
            continue;
        const EmailMessage& m = **full;
        std::vector<std::string> fields{CaseFolding::lowercased(m.subject),
                                        CaseFolding::lowercased(m.envelopeFrom)};
        for (const std::string& recipient : m.recipients)
            fields.push_back(CaseFolding::lowercased(recipient));
        if (m.plainTextBody)
            fields.push_back(CaseFolding::lowercased(*m.plainTextBody));
        if (m.textBody)
            fields.push_back(CaseFolding::lowercased(*m.textBody));
        const bool all = std::all_of(terms.begin(), terms.end(), [&](const std::string& term) {
            return std::any_of(fields.begin(), fields.end(), [&](const std::string& field) {
                return field.find(term) != std::string::npos;
            });
        });
        if (all)
            rows.push_back(message);
    }
    return rows;
}

TEST_F(StoreSearchTest, WordSearchGivesTheMailboxLoopResultsInOrder) {
    const std::vector<std::vector<std::string>> termLists = {
        {"tailmarker"},
        {"htmlonly1"},
        {"htmlpart5"},
        {"alpha", "bravo"},
        {"bounce3@shop"},
        {"r2@x.org"},
        {"σ"},
        {"οδος"},
        {"σοφος"},
        {"i̇stanbul"},
        {"report", "tail"},
        {"zzz"},
        {"tail", "nothing"},
        {"<p>"},
        {"\u0130"},
        {"cc@x.org", "p"},
        {"foxtrot", "charlie"},
    };
    // After a restart every body is on disk only.
    auto restarted = reopened();
    for (EmailStorage* store : {restarted.get()}) {
        for (const Mailbox& mailbox : store->mailboxes()) {
            for (const auto& terms : termLists) {
                SCOPED_TRACE(mailbox.name + ": " + terms.front());
                // The loop stops at the limit, so its limited results are prefixes of the whole.
                const auto whole = idsOf(wordSearchLoop(*store, mailbox, terms, StoreSearch::unlimited));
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
}

TEST_F(StoreSearchTest, WordSearchSkipsMessagesDeletedMeanwhile) {
    const std::vector<MessagePtr> before = storage->allMessages(false);
    ASSERT_GT(before.size(), 2u);
    storage->deleteMessage(*before[1]);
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
