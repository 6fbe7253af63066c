// MessageListScreenshotTest.cpp - saves pictures of the list for looking at (POSTLARK_SCREENSHOT_DIR).
#include "MessageListFixture.hpp"

#include "inbox/ListScope.hpp"

#include <QDir>

namespace postlark::testing {
namespace {

// Adds nothing to the fixture. It gives these picture-saving tests their own suite name, so they
// can be filtered apart from the tests that assert.
class MessageListScreenshot : public MessageListFixture {};

TEST_F(MessageListScreenshot, SavesTheListWhenAsked) {
    // When the variable is unset or empty, the test skips rather than fails, so ordinary runs
    // write no files.
    const QString folder = qEnvironmentVariable("POSTLARK_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "set POSTLARK_SCREENSHOT_DIR to save pictures";
    // Twelve Inbox messages, most given one oddity each so one picture shows many layouts: row 1
    // has a sender with a CR LF in it, rows 0, 3, 6 and 9 are read, row 2 has an overlong subject,
    // row 3 has five tags, row 4 has a four-line preview and an attachment, row 5 is in the Trash
    // with markup in its original folder, row 6 has no subject and row 7 has one tag.
    auto list = records("Inbox", 12, [](EmailMessage& m, int i) {
        m.headers = {{"From", i == 1 ? "Line\r\nBreak <lb@example.com>" : "Ann Example <ann@example.com>"}};
        if (i % 3 == 0)
            m.isRead = true;
        if (i == 2)
            m.subject =
                "A very long subject that goes on and on, well past the width of the column, so that it "
                "needs two lines and then some more words that are cut";
        if (i == 3)
            m.setTags({"billing", "a-tag-of-twenty-two-ch", "release", "ops", "x"});
        if (i == 4) {
            m.bodyPreview = "First line\nSecond line\nThird line\nFourth line";
            m.attachments.resize(1);
        }
        if (i == 5) {
            m.folder = ".Trash";
            m.originalFolder = "orders & <b>returns</b>";
        }
        if (i == 6)
            m.subject.clear();
        if (i == 7)
            m.setTags({"one"});
    });
    MessageListColumn& shown = showColumn({Mailbox{"Inbox", list}}, QSize(380, 1500));
    // Two rows are selected together so the first picture shows a multi-selection. The set is
    // cleared before the single focused row is set for the second picture.
    model->setSelectedMessageIDs({list[3]->id, list[4]->id});
    settle();
    // mkpath creates any missing parent folders and succeeds when the folder already exists.
    QDir().mkpath(folder);
    shown.grab().save(folder + "/message-list.png");
    model->setSelectedMessageIDs({});
    model->setSelectedMessageID(list[1]->id);
    settle();
    shown.grab().save(folder + "/message-list-focused.png");

    // The hover buttons on an unread row and on a row in the Trash.
    for (int row : {1, 5}) {
        // The row is scrolled into view first, so the pointer lands on it and the grabbed viewport
        // rectangle holds the row itself.
        view().scrollTo(rows().index(row));
        QTest::mouseMove(view().viewport(), rowRect(row).center());
        settle();
        view()
            .viewport()
            ->grab(rowRect(row))
            .save(folder + QStringLiteral("/message-row-hover-%1.png").arg(row));
    }
}

// Each save below changes one piece of state and builds on the state the one before left, so the
// steps must keep their order.
TEST_F(MessageListScreenshot, SavesTheHeaderBarAndTheEmptyStatesWhenAsked) {
    const QString folder = qEnvironmentVariable("POSTLARK_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "set POSTLARK_SCREENSHOT_DIR to save pictures";
    QDir().mkpath(folder);
    auto inbox = records("Inbox", 3, [](EmailMessage& m, int i) {
        m.isRead = i > 0;
        m.setTags({"a-very-long-tag-name-without-any-spaces-at-all-that-must-wrap"});
    });
    auto trash = records(".Trash", 2, [](EmailMessage& m, int) { m.isRead = true; });
    MessageListColumn& shown =
        showColumn({Mailbox{"Inbox", inbox}, Mailbox{".Trash", trash}}, QSize(340, 420));
    // The tag is given a count of 3, matching the three Inbox messages that carry it.
    model->setTagCounts({{"a-very-long-tag-name-without-any-spaces-at-all-that-must-wrap", 3}});
    // Runs the change, lets events settle, then grabs the whole column into name.png in the
    // folder.
    const auto save = [&](const QString& name, const std::function<void()>& arrange) {
        arrange();
        settle();
        shown.grab().save(folder + "/" + name + ".png");
    };
    save(QStringLiteral("header-mailbox"), [] {});
    save(QStringLiteral("header-trash"), [&] { model->setSelectedMailboxID(".Trash"); });
    // Both Trash messages are read, so showing unread only leaves the Trash view empty.
    save(QStringLiteral("header-trash-unread-empty"), [&] { model->setShowUnreadOnly(true); });
    save(QStringLiteral("empty-mailbox"), [&] {
        model->setShowUnreadOnly(false);
        // The Trash, still the selected mailbox, is replaced by one with no messages, and the
        // unread-only filter is turned off first, so the picture shows the plain empty mailbox.
        model->setMailboxes({Mailbox{"Inbox", inbox}, Mailbox{".Trash", {}}});
    });
    save(QStringLiteral("header-search"), [&] {
        model->setSelectedMailboxID("Inbox");
        model->setSearchText("Message");
    });
    save(QStringLiteral("empty-search"), [&] { model->setSearchText("nothing"); });
    save(QStringLiteral("header-tag"), [&] {
        model->setSearchText("");
        model->scope().selectTag("a-very-long-tag-name-without-any-spaces-at-all-that-must-wrap");
    });
    // Only Inbox message 0 is unread (isRead is i > 0). It is swapped for a read copy in a new
    // shared pointer, not edited in place, so with unread only the tag's list becomes empty.
    save(QStringLiteral("empty-tag-unread"), [&] {
        model->setShowUnreadOnly(true);
        model->modifyMailboxes([](std::vector<Mailbox>& all) {
            auto read = std::make_shared<EmailMessage>(*all[0].messages[0]);
            read->isRead = true;
            all[0].messages[0] = read;
        });
    });
    // Both mailboxes are emptied and unread-only is turned off, so the tag itself has no messages
    // at all.
    save(QStringLiteral("empty-tag"), [&] {
        model->setShowUnreadOnly(false);
        model->setMailboxes({Mailbox{"Inbox", {}}, Mailbox{".Trash", {}}});
    });
}

} // namespace
} // namespace postlark::testing
