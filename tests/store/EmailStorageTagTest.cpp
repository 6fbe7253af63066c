// EmailStorageTagTest.cpp - tag changes on one message and across all messages, and the tag summary.
#include "store/EmailStorage.hpp"

#include "EmailStorageTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using Tags = std::vector<std::string>;
using TagCounts = std::map<std::string, std::int64_t>;

class EmailStorageTagTest : public testing::StoreFixture {
protected:
    // Stores a new message and returns the record that setTags hands back, with the tags as
    // normalised by the store.
    MessagePtr tagged(const Tags& tags, const std::string& mailbox = "inbox") {
        return storage->setTags(*storeMessage("tagged", mailbox), tags);
    }
    // Reads the store's current record by id instead of the pointer passed in, which may be stale.
    Tags tagsOf(const MessagePtr& message) { return storage->message(message->id)->tags(); }
    // Reads the tags from metadata.json on disk, so tests see what was written and not only what
    // the index holds.
    Tags tagsOnDisk(const MessagePtr& message) {
        return decodeMetadataJSON(testing::readFileText(directoryOf(*message) / "metadata.json")).tags();
    }
};

// An unchanged normalised list writes nothing: the store hands back the very record it holds.
TEST_F(EmailStorageTagTest, SingleMessageOperationsWriteOnlyOnChange) {
    MessagePtr message = tagged({"urgent", "Work"});
    // Tags come back ordered without regard to case: "urgent" comes before "Work".
    ASSERT_EQ(message->tags(), (Tags{"urgent", "Work"}));
    struct Row {
        const char* name;
        std::function<MessagePtr(const EmailMessage&)> operation;
    };
    // Every row normalises to the same tag set: a new order, a duplicate in another case, an
    // existing tag in another case, an empty list, tags that normalise to nothing, a prefix that
    // is not a whole tag, and an absent name.
    const std::vector<Row> unchanged = {
        {"setOtherOrder",
         [&](const EmailMessage& m) {
             return storage->setTags(m, {"Work", "urgent"});
         }},
        {"setDuplicateOtherCase",
         [&](const EmailMessage& m) {
             return storage->setTags(m, {"urgent", "Work", "WORK"});
         }},
        {"addOtherCase", [&](const EmailMessage& m) { return storage->addTags(m, {"Urgent"}); }},
        {"addNothing", [&](const EmailMessage& m) { return storage->addTags(m, {}); }},
        {"addOnlyForeign",
         [&](const EmailMessage& m) {
             return storage->addTags(m, {"!!!", "\xC3\xBC"});
         }},
        {"removePrefix", [&](const EmailMessage& m) { return storage->removeTags(m, {"urg"}); }},
        {"removeAbsent", [&](const EmailMessage& m) { return storage->removeTags(m, {"other"}); }},
    };
    for (const Row& row : unchanged) {
        SCOPED_TRACE(row.name);
        MessagePtr before = storage->message(message->id);
        MessagePtr after = row.operation(*before);
        // Getting the same pointer back shows that no new record was made and nothing was written.
        EXPECT_EQ(after, before);
    }

    // The "!" is dropped in normalisation, and the new tag is placed by the same case-blind order.
    EXPECT_EQ(storage->addTags(*message, {"new tag!"})->tags(), (Tags{"new tag", "urgent", "Work"}));
    // "URGENT" removes "urgent" without regard to case, and "new/tag" matches "new tag" once
    // normalised.
    EXPECT_EQ(storage->removeTags(*message, {"URGENT", "new/tag"})->tags(), (Tags{"Work"}));
    EXPECT_EQ(tagsOnDisk(message), (Tags{"Work"}));
}

// Tag operations start from the store's current version, so a stale copy does not undo earlier changes.
TEST_F(EmailStorageTagTest, OperationsOnStaleCopiesKeepEarlierChanges) {
    MessagePtr message = storeMessage("stale");
    EmailMessage stale = *message;
    storage->setReadState(message->id, true);
    // Both additions start from the store's record, so the read flag set between them is kept.
    storage->addTags(stale, {"one"});
    storage->addTags(stale, {"two"});
    MessagePtr current = storage->message(message->id);
    EXPECT_TRUE(current->isRead);
    EXPECT_EQ(current->tags(), (Tags{"one", "two"}));
}

TEST_F(EmailStorageTagTest, RenameMergesCaseInsensitivelyAcrossManyMessages) {
    std::vector<MessagePtr> plain, upper, both, other;
    for (int i = 0; i < 20; ++i) {
        plain.push_back(tagged({"urgent"}));
        // Half of these go to the "other" mailbox, so the rename must reach past inbox.
        upper.push_back(tagged({"Urgent", "misc"}, i % 2 ? "inbox" : "other"));
        both.push_back(tagged({"critical", "urgent"})); // "critical" stands first once sorted
        other.push_back(tagged({"misc"}));
    }
    storage->moveToTrash(*plain[0]); // the Trash takes part too

    // The old name is trimmed first; 20 plain + 20 upper + 20 both = 60 changed, and the 20
    // "other" messages are untouched.
    EXPECT_EQ(storage->renameTag(" Urgent\t", "Critical"), 60);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tagsOf(plain[i]), (Tags{"Critical"}));
        EXPECT_EQ(tagsOf(upper[i]), (Tags{"Critical", "misc"}));
        // The existing "critical" absorbs the renamed tag, keeping its own spelling and one entry.
        EXPECT_EQ(tagsOf(both[i]), (Tags{"critical"}));
        EXPECT_EQ(tagsOf(other[i]), (Tags{"misc"}));
    }
    EXPECT_EQ(tagsOnDisk(storage->message(plain[0]->id)), (Tags{"Critical"}));
    // misc is 40: 20 from upper and 20 from other.
    EXPECT_EQ(storage->tagCounts(), (TagCounts{{"Critical", 60}, {"misc", 40}}));
    EXPECT_EQ(reopened()->tagCounts(), storage->tagCounts());
}

TEST_F(EmailStorageTagTest, RenameEdgeCases) {
    MessagePtr lower = tagged({"urgent"});
    MessagePtr capital = tagged({"Urgent"});
    tagged({"foo bar"});

    // The new name normalises to nothing, so the call changes no message and returns 0.
    EXPECT_EQ(storage->renameTag("urgent", "!!!"), 0); // nothing of the new name remains
    // Unlike the new name, the old name's inner double space is kept, so it does not match "foo
    // bar".
    EXPECT_EQ(storage->renameTag("foo  bar", "x"), 0); // the old name is not normalised
    EXPECT_EQ(storage->renameTag("absent", "x"), 0);
    // Only the capitalised message changes spelling; the lowercase one already matches, giving 1.
    EXPECT_EQ(storage->renameTag("urgent", "urgent"), 1); // only Urgent changes
    EXPECT_EQ(tagsOf(capital), (Tags{"urgent"}));
    EXPECT_EQ(storage->renameTag("urgent", "urgent"), 0);
    // Both messages now carry "urgent" and both take the new spelling, giving 2.
    EXPECT_EQ(storage->renameTag("urgent", "URGENT"), 2);
    EXPECT_EQ(storage->tagCounts(), (TagCounts{{"URGENT", 2}, {"foo bar", 1}}));
}

TEST_F(EmailStorageTagTest, DeleteCountsEveryCarrierTrashIncluded) {
    MessagePtr a = tagged({"Urgent", "keep"});
    MessagePtr b = tagged({"urgent"});
    MessagePtr c = tagged({"urgent"});
    storage->moveToTrash(*c);
    // Case variants are counted under one spelling, and the trashed message is counted too, giving
    // 3.
    EXPECT_EQ(storage->tagCounts(), (TagCounts{{"Urgent", 3}, {"keep", 1}}));

    // The name is trimmed and matched without regard to case, so all three carriers lose the tag.
    EXPECT_EQ(storage->deleteTag(" URGENT "), 3);
    EXPECT_EQ(storage->tagCounts(), (TagCounts{{"keep", 1}}));
    EXPECT_EQ(tagsOf(a), (Tags{"keep"}));
    EXPECT_TRUE(tagsOf(b).empty());
    EXPECT_TRUE(tagsOnDisk(storage->message(c->id)).empty());
    EXPECT_EQ(storage->deleteTag("urgent"), 0);
}

TEST_F(EmailStorageTagTest, SaveFailureKeepsOldTags) {
    MessagePtr message = tagged({"before"});
    fs::remove_all(directoryOf(*message));
    // The message's directory is gone, so the write fails and neither the record nor the tag
    // counts change.
    EXPECT_THROW(storage->addTags(*message, {"after"}), fs::filesystem_error);
    EXPECT_EQ(tagsOf(message), (Tags{"before"}));
    EXPECT_EQ(storage->tagCounts(), (TagCounts{{"before", 1}}));
}

} // namespace
} // namespace postlark
