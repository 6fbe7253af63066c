// MessageTagsEditorTest.cpp - the tag row: chips, the add popover's hint, suggestions and closing.
#include "viewer/headers/MessageTagsEditor.hpp"

#include "inbox/InboxFixture.hpp"
#include "support/AccessibleTree.hpp"
#include "viewer/headers/AddTagPopover.hpp"
#include "widgets/WrappingLabel.hpp"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>

namespace postlark {
namespace {

// The hint is empty when the draft has nothing to say: empty, blank, or the same as its saved form
// once trimmed. It is "Saved as" plus the saved form when that form differs, and a refusal when no
// character survives.
TEST(AddTagPopoverHint, Rows) {
    struct Row {
        const char* name;
        QString draft;
        QString hint;
    };
    // Worked cases: "two  words" collapses the double space, and "two/words!" turns the slash into
    // a space and drops the bang. Both give "two words". 120 x's are cut to 100. "two words" and "
    // urgent  " already match their saved form, so they get no hint.
    const Row rows[] = {
        {"empty", QString(), QString()},
        {"blank", QStringLiteral("   \t "), QString()},
        {"nothing kept", QStringLiteral("!!!"), QStringLiteral("That has no characters a tag can keep.")},
        {"one word padded", QStringLiteral("  urgent  "), QString()},
        {"one space", QStringLiteral("two words"), QString()},
        {"two spaces", QStringLiteral("two  words"), QStringLiteral("Saved as two words")},
        {"slash and bang", QStringLiteral("two/words!"), QStringLiteral("Saved as two words")},
        {"120 letters", QString(120, u'x'), QStringLiteral("Saved as ") + QString(100, u'x')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AddTagPopover::normalizationHint(row.draft), row.hint);
    }
}

class MessageTagsEditorTest : public testing::InboxFixture {
protected:
    void SetUp() override {
        makeModel();
        // The message starts with the single tag "mine", which the chip and accessibility tests
        // look for.
        message = record("INBOX", "Subject", 1000, false, {"mine"});
        editor = std::make_unique<MessageTagsEditor>(*model, 44);
        editor->setMessage(message);
        editor->resize(500, 100);
        // The editor is shown so that the accessibility lookups, which only reach shown widgets,
        // can find its chips and popover.
        editor->show();
    }

    MessagePtr message;
    std::unique_ptr<MessageTagsEditor> editor;
};

TEST_F(MessageTagsEditorTest, ChipsFollowTheMessageAndTheAddButtonStaysLast) {
    EXPECT_EQ(editor->chipTexts(), QStringList{QStringLiteral("mine")});
    // Tags given as "b", "a" come back as "a", "b", so chips are sorted rather than kept in
    // message order.
    editor->setMessage(record("INBOX", "Subject", 1000, false, {"b", "a"}));
    EXPECT_EQ(editor->chipTexts(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // A message with no tags leaves no chips, while the add button is still there with its
    // accessible name.
    editor->setMessage(record("INBOX", "Subject", 1000));
    EXPECT_TRUE(editor->chipTexts().isEmpty());
    EXPECT_EQ(editor->addButton()->accessibleName(), QStringLiteral("Add a tag"));
}

TEST(AddTagPopover, ListsAtMostEightSuggestionsWithCounts) {
    std::string asked;
    // The provider records the draft it was asked about and returns twelve suggestions, tag-a
    // through tag-l, with counts 1 through 12.
    auto twelve = [&](const std::string& draft) {
        asked = draft;
        std::vector<AddTagPopover::Suggestion> found;
        for (char c = 'a'; c < 'a' + 12; ++c)
            found.push_back({std::string("tag-") + c, c - 'a' + 1});
        return found;
    };
    // The second callback would receive a commit. It is unused here because nothing is committed.
    AddTagPopover popover(twelve, [](const QString&) {});
    // setDraft passes the draft to the provider unchanged; "TAG" is not lower-cased.
    popover.setDraft(QStringLiteral("TAG"));
    EXPECT_EQ(asked, "TAG");
    QStandardItemModel* items = popover.suggestionModel();
    // Only the first eight suggestions are kept, in the provider's order. Column 0 holds the name
    // and column 1 the count as text.
    ASSERT_EQ(items->rowCount(), 8);
    EXPECT_EQ(items->item(0, 0)->text(), QStringLiteral("tag-a"));
    EXPECT_EQ(items->item(7, 0)->text(), QStringLiteral("tag-h"));
    EXPECT_EQ(items->item(0, 1)->text(), QStringLiteral("1"));
    EXPECT_EQ(items->item(0, 0)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("Add tag tag-a"));
    // The list is capped at 132 pixels high whatever the number of rows.
    EXPECT_LE(popover.suggestionList()->height(), 132);

    AddTagPopover none([](const std::string&) { return std::vector<AddTagPopover::Suggestion>{}; },
                       [](const QString&) {});
    // With no suggestions the list is hidden. isVisibleTo is asked relative to the popover, since
    // the popover itself is never shown.
    EXPECT_FALSE(none.suggestionList()->isVisibleTo(&none));
}

TEST_F(MessageTagsEditorTest, EscapeKeepsTheDraftAndReopeningEmptiesIt) {
    editor->addButton()->click();
    editor->popover()->setDraft(QStringLiteral("draft"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape is sent to the popover itself. It closes the popover but leaves the draft, which only
    // the next opening clears.
    QApplication::sendEvent(editor->popover(), &escape);
    EXPECT_FALSE(editor->isAdding());
    EXPECT_EQ(editor->popover()->draft(), QStringLiteral("draft"));
    editor->addButton()->click();
    EXPECT_TRUE(editor->isAdding());
    EXPECT_TRUE(editor->popover()->draft().isEmpty());
}

TEST_F(MessageTagsEditorTest, ReturnCommitsOnlyTextThatKeepsSomething) {
    editor->addButton()->click();
    editor->popover()->setDraft(QStringLiteral("!!!"));
    // Emitting returnPressed stands for pressing Return in the field.
    emit editor->popover()->field()->returnPressed();
    EXPECT_TRUE(editor->isAdding());
    // "!!!" keeps no character, so Return leaves the popover open with the draft and shows the
    // refusal hint.
    EXPECT_EQ(editor->popover()->draft(), QStringLiteral("!!!"));
    EXPECT_EQ(editor->popover()->hintLabel()->text(),
              QStringLiteral("That has no characters a tag can keep."));

    editor->popover()->setDraft(QStringLiteral("  fresh "));
    emit editor->popover()->field()->returnPressed();
    // "  fresh " keeps something, so Return commits, closes the popover and empties the draft.
    EXPECT_FALSE(editor->isAdding());
    EXPECT_TRUE(editor->popover()->draft().isEmpty());
}

TEST_F(MessageTagsEditorTest, ScreenReadersReachThePopoverAndHearPlainText) {
    QAccessibleInterface* chip =
        testing::shownAccessibleNamed(editor.get(), QStringLiteral("Filter by tag mine"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(QAccessible::Description), QStringLiteral("Show messages tagged mine"));
    // The accessibility tree is checked once with the popover closed. Faults found here are tagged
    // "closed: " to tell them from those found while adding.
    for (const testing::AccessibleFault& fault : testing::accessibleFaults(editor.get()))
        ADD_FAILURE() << "closed: " << fault;

    // A tag count is set before opening so the popover has a suggestion, and the "Existing tags"
    // list is shown.
    model->setTagCounts({{"billing", 2}});
    editor->addButton()->click();
    ASSERT_TRUE(editor->isAdding());
    struct Row {
        const char* name;
        QString draft;
        QString spoken;
    };
    // Each row sets a draft and names a node that must then be reachable from the editor. The hint
    // rows reuse the drafts and texts that normalizationHint returns above.
    const Row rows[] = {
        {"field", QString(), QStringLiteral("New tag name")},
        {"suggestions", QString(), QStringLiteral("Existing tags")},
        {"saved as", QStringLiteral("two  words"), QStringLiteral("Saved as two words")},
        {"nothing kept", QStringLiteral("!!!"), QStringLiteral("That has no characters a tag can keep.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        editor->popover()->setDraft(row.draft);
        QAccessibleInterface* found = testing::shownAccessibleNamed(editor.get(), row.spoken);
        ASSERT_NE(found, nullptr) << "reached from the editor, as a screen reader walks";
        // And back up again: every step's parent lists it among its children.
        for (QAccessibleInterface* node = found; node->object() != editor.get(); node = node->parent()) {
            // Walking up from the found node to the editor, each step's parent must exist and list
            // the node as a child. The tree must therefore agree in both directions.
            ASSERT_NE(node->parent(), nullptr);
            EXPECT_GE(node->parent()->indexOfChild(node), 0);
        }
        for (const testing::AccessibleFault& fault : testing::accessibleFaults(editor.get()))
            ADD_FAILURE() << fault;
    }
    editor->popover()->close();
    // Once the popover closes, its field is no longer reachable from the editor.
    EXPECT_EQ(testing::shownAccessibleNamed(editor.get(), QStringLiteral("New tag name")), nullptr);
}

} // namespace
} // namespace postlark
