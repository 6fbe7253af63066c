// MessageSearchIndexTest.cpp - the window's search finds exactly what the list text of each full
// record held, whether the store derives the texts on the spot or reads them from its text file.
#include "inbox/MessageSearchIndex.hpp"

#include "store/SearchCorpus.hpp"
#include "support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace postlark {
namespace {

// Checks that MessageSearchIndex::containsAll agrees with a plain substring search over the
// reference list text of each message's full record, for every stored message and every term list
// of the shared search corpus. The expected answer is built here: a record matches only when each
// term occurs in its text. The check runs four times: while the search texts are still being
// written, after waitForSearchTexts, after the store is reopened from the same folder, and in a
// second store opened over that folder.
void expectListResults(const std::shared_ptr<EmailStorage>& storage) {
    const MessageSearchIndex index(storage);
    // full.at throws for an id that fullRecords lacks, which fails the test rather than skipping
    // that message.
    const std::map<UUID, EmailMessage> full = testing::fullRecords(*storage);
    const std::vector<MessagePtr> all = storage->allMessages(true);
    for (const std::vector<std::string>& terms : testing::corpusTermLists()) {
        // Labelling failures with the first term assumes every corpus term list holds at least one
        // term.
        SCOPED_TRACE(terms.front());
        for (const MessagePtr& record : all) {
            const std::string text = testing::listReferenceText(full.at(record->id));
            // A case-sensitive substring test on each term: terms {"a", "b"} match the text "ab c"
            // but not "a c".
            const bool expected = std::all_of(terms.begin(), terms.end(), [&](const std::string& term) {
                return text.find(term) != std::string::npos;
            });
            // ASSERT_EQ returns from this helper at the first mismatch, so one wrong answer is
            // reported once rather than once per remaining record.
            ASSERT_EQ(index.containsAll(record, terms), expected) << record->subject;
        }
    }
}

TEST(MessageSearchIndexTest, FindsWhatTheListTextOfFullRecordsHeld) {
    testing::TemporaryDirectory directory;
    const auto root = directory.path() / "store";
    auto storage = std::make_shared<EmailStorage>(root);
    testing::storeSearchCorpus(*storage, 240);
    {
        SCOPED_TRACE("while the texts are written");
        expectListResults(storage);
    }
    storage->waitForSearchTexts();
    {
        SCOPED_TRACE("texts written");
        expectListResults(storage);
    }
    // The first store is released before the same root is reopened, so the new store has to read
    // what the first one wrote.
    storage.reset();
    storage = std::make_shared<EmailStorage>(root);
    {
        SCOPED_TRACE("after a restart");
        expectListResults(storage);
    }
    {
        SCOPED_TRACE("a second store, its texts in memory");
        // This store is opened while the reopened one above is still alive.
        expectListResults(std::make_shared<EmailStorage>(root));
    }
}

} // namespace
} // namespace postlark
