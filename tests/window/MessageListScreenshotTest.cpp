// MessageListScreenshotTest.cpp - saves pictures of the list for looking at (POSTLARK_SCREENSHOT_DIR).
#include "MessageListFixture.hpp"

#include <QDir>

namespace postlark::testing {
namespace {

class MessageListScreenshot : public MessageListFixture {};

TEST_F(MessageListScreenshot, SavesTheListWhenAsked) {
    const QString folder = qEnvironmentVariable("POSTLARK_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "set POSTLARK_SCREENSHOT_DIR to save pictures";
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
    model->setSelectedMessageIDs({list[3]->id, list[4]->id});
    settle();
    QDir().mkpath(folder);
    shown.grab().save(folder + "/message-list.png");
    model->setSelectedMessageIDs({});
    model->setSelectedMessageID(list[1]->id);
    settle();
    shown.grab().save(folder + "/message-list-focused.png");
}

} // namespace
} // namespace postlark::testing
