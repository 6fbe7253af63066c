// SidebarScreenshotTest.cpp - the sidebar in the main window; saves pictures when POSTLARK_SCREENSHOT_DIR is
// set.
#include "SidebarFixture.hpp"
#include "WindowFixture.hpp"

#include <QDir>

namespace postlark::testing {
namespace {

class SidebarInMainWindow : public WindowFixture {};

// Checks that the main window's sidebar column is a MailboxSidebar with its object and accessible
// names; pictures are saved only when the folder variable is set.
TEST_F(SidebarInMainWindow, SidebarIsTheFirstColumn) {
    MainWindow& shown = makeWindow();
    auto* sidebar = qobject_cast<MailboxSidebar*>(shown.sidebarColumn());
    ASSERT_TRUE(sidebar);
    EXPECT_EQ(sidebar->objectName(), "mailboxSidebar");
    EXPECT_EQ(sidebar->accessibleName(), "Mailboxes");

    const QString folder = qEnvironmentVariable("POSTLARK_SCREENSHOT_DIR");
    // Without the variable, the test ends after the checks.
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // A fixed size keeps the pictures comparable between runs.
    shown.resize(1100, 700);
    shown.show();
    settle();
    shown.grab().save(folder + "/sidebar-empty.png");

    // Long, escaped and empty names, unread counts, a Trash and tags fill both sections before the
    // second picture.
    model->setMailboxes(
        {Mailbox{"billing", sidebarRecords("billing", 12, 3)},
         Mailbox{"a very long mailbox name that does not fit the column", sidebarRecords("x", 4)},
         Mailbox{"empty", {}}, Mailbox{"orders & <b>returns</b>", sidebarRecords("o", 2, 2)},
         Mailbox{".Trash", sidebarRecords(".Trash", 3)}});
    model->setTagCounts({{"invoice", 3}, {"Alpha", 1}, {"receipt", 0}, {"release-notes-for-the-winter", 12}});
    model->setSelectedMailboxID("billing");
    model->setIsServerRunning(true);
    model->setStatusMessage("Deleted inbox 'old' with 2 messages");
    settle();
    shown.grab().save(folder + "/sidebar.png");
    sidebar->grab().save(folder + "/sidebar-column.png");
}

} // namespace
} // namespace postlark::testing
