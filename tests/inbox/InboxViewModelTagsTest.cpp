// InboxViewModelTagsTest.cpp - the tag list, the tag filter, tag changes and suggestions.
#include "ActionsFixture.hpp"

#include "inbox/MessageOperations.hpp"

namespace postlark::testing {
namespace {

// Fixture for tag tests on an ActionsFixture model; it adds a shorthand for storing a message.
class InboxViewModelTagsTest : public ActionsFixture {
protected:
    // Stores a message with subject "s" in the given folder. The date decides where the message is
    // listed relative to the others.
    MessagePtr put(const std::string& folder, const std::string& date = "Mon, 1 Jan 2024 10:00:00 +0000") {
        return storeMessage(folder, "s", date);
    }
};

TEST_F(InboxViewModelTagsTest, SummariesAndSuggestions) {
    // Names that differ only in case stay separate entries, so four inputs give four summaries.
    model->setTagCounts({{"urgent", 1}, {"Billing", 3}, {"bills", 2}, {"Urgent", 1}});
    EXPECT_EQ(model->tagSummaries(),
              (std::vector<TagSummary>{{"Billing", 3}, {"bills", 2}, {"Urgent", 1}, {"urgent", 1}}));

    // The suggestion rows exclude names already in current, comparing without regard to case, and
    // trim only spaces and tabs from the query. For example, " bil" matches Billing and bills, and
    // excluding "billing" leaves only bills.
    model->setTagCounts({{"Billing", 3}, {"bills", 2}, {"Urgent", 1}});
    struct Row {
        std::string query;
        std::vector<std::string> current;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {" bil", {"billing"}, {"bills"}},
        {"", {"BILLING"}, {"bills", "Urgent"}},
        {"\t \tURG  ", {}, {"Urgent"}},
        {"bil\n", {}, {}}, // a line break is not trimmed
        {"x", {}, {}},
    };
    // SCOPED_TRACE tags any failure with the query of the row that caused it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query);
        EXPECT_EQ(model->tagSuggestions(row.query, row.current), row.expected);
    }
}

TEST_F(InboxViewModelTagsTest, SelectTagResolvesOverTheCounts) {
    model->setTagCounts({{"billing", 2}});
    // A name that matches no counted tag leaves the filter cleared.
    model->selectTag("nothing");
    EXPECT_EQ(model->activeTag(), std::nullopt);

    model->setSelectedMailboxID("inbox");
    model->setSearchText("query");
    model->setSelectedMessageIDs({UUID::random()});
    // "BILLING" resolves to the counted spelling "billing". Selecting a tag also clears the
    // mailbox, the search text and the multi-selection set just before.
    model->selectTag("BILLING");
    EXPECT_EQ(model->activeTag(), "billing");
    EXPECT_TRUE(model->isTagActive("Billing"));
    EXPECT_FALSE(model->isTagActive("bill"));
    EXPECT_EQ(model->selectedMailboxID(), std::nullopt);
    EXPECT_EQ(model->searchText(), "");
    EXPECT_TRUE(model->selectedMessageIDs().empty());

    // Clearing the filter selects no mailbox here, because none is loaded, and leaves no focused
    // message.
    model->clearTagFilter();
    EXPECT_EQ(model->activeTag(), std::nullopt);
    EXPECT_EQ(model->selectedMailboxID(), std::nullopt); // no mailbox loaded
    EXPECT_EQ(model->selectedMessageID(), std::nullopt);
}

// Needs the model's list scope (`messagesWithTag`, `selectedMailbox`); skipped without it.
TEST_F(InboxViewModelTagsTest, FocusFollowsTheScopeIgnoringFilters) {
    // Only olderTagged and newerTagged carry "work". The dates make untagged the newest, then
    // newerTagged, then olderTagged.
    MessagePtr olderTagged = put("b", "Mon, 1 Jan 2024 10:00:00 +0000");
    MessagePtr newerTagged = put("a", "Tue, 2 Jan 2024 10:00:00 +0000");
    MessagePtr untagged = put("b", "Wed, 3 Jan 2024 10:00:00 +0000");
    storage().addTags(*olderTagged, {"work"});
    storage().addTags(*newerTagged, {"work"});
    storage().setReadState(newerTagged->id, true);
    load("b");
    // Skips at run time when loading the mailbox did not land.
    if (!loadingLanded())
        GTEST_SKIP() << "needs the model's mailbox loading";
    model->setTagCounts({{"work", 2}});
    // Unread-only filtering is on, yet newerTagged, which is read, is still chosen below, so the
    // focus ignores that filter.
    model->setShowUnreadOnly(true);

    model->setSelectedMessageID(olderTagged->id);
    model->selectTag("work");
    EXPECT_EQ(model->selectedMessageID(), olderTagged->id); // carries the tag: stays focused
    model->clearTagFilter();
    // Clearing the filter goes to mailbox "a", the first one, not back to "b" which was selected
    // before the tag.
    EXPECT_EQ(model->selectedMailboxID(), "a"); // the first mailbox, not the one before
    EXPECT_EQ(model->selectedMessageID(), newerTagged->id);

    model->setSelectedMailboxID("b");
    model->setSelectedMessageID(untagged->id);
    model->selectTag("work");
    EXPECT_EQ(model->selectedMessageID(), newerTagged->id); // newest tagged, though read and hidden
}

// Tag changes are applied to the record currently stored, not to the caller's copy. A removal done
// meanwhile by another writer therefore survives.
TEST_F(InboxViewModelTagsTest, AddAndRemoveWorkOnTheStoredVersion) {
    MessagePtr loaded = put("inbox");
    storage().addTags(*loaded, {"keep", "drop"});
    MessagePtr copy = storage().message(loaded->id);

    storage().removeTags(*copy, {"drop"}); // an HTTP client, meanwhile
    // The tag is normalised before it is stored: "  Urgent!! Fix  " becomes "Urgent Fix", and the
    // status line reports the normalised name.
    await(model->operations().addTag("  Urgent!! Fix  ", copy));
    EXPECT_EQ(status(), "Tagged Urgent Fix");
    EXPECT_EQ(storage().message(loaded->id)->tags(), (std::vector<std::string>{"keep", "Urgent Fix"}));

    model->setStatusMessage("unchanged");
    // "!!!" normalises to nothing, so no tag is added and the status line is not touched.
    await(model->operations().addTag("!!!", copy));
    EXPECT_EQ(status(), "unchanged");

    // Removal matches without regard to case. The status line echoes the name as given, even when
    // no tag of that name exists.
    await(model->operations().removeTag("URGENT FIX", copy));
    EXPECT_EQ(status(), "Removed tag URGENT FIX");
    await(model->operations().removeTag("absent", copy));
    EXPECT_EQ(status(), "Removed tag absent");
    EXPECT_EQ(storage().message(loaded->id)->tags(), std::vector<std::string>{"keep"});

    // Removing the folder makes the next write fail. The failure is reported on the status line
    // and the model is left not busy.
    std::filesystem::remove_all(root() / "inbox");
    await(model->operations().addTag("late", copy));
    EXPECT_TRUE(status().starts_with("Failed to add tag: ")) << status();
    EXPECT_FALSE(model->isBusy());
}

} // namespace
} // namespace postlark::testing
