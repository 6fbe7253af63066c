// MainWindowTest.cpp - the main window's frame: sizes, dark look, title, loads, server alert, install
// reminder.
#include "WindowFixture.hpp"

#include "inbox/ListScope.hpp"
#include "support/AccessibleActions.hpp"
#include "support/AccessibleTree.hpp"

#include "window/DetailColumn.hpp"
#include "window/MainWindowToolbar.hpp"

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>

namespace postlark {
namespace {

using MainWindowTest = testing::WindowFixture;

TEST_F(MainWindowTest, KeepsItsMinimumSizeAndColumnWidths) {
    makeWindow();
    window->show();
    // Asks for a size below the minimum; the window must stay at 960 by 620, so the resize is
    // clamped rather than applied.
    window->resize(500, 300);
    settle();
    EXPECT_EQ(window->size(), QSize(960, 620)) << "never smaller than its minimum";

    QSplitter* columns = window->columns();
    // Only the sidebar, splitter index 0, may be collapsed; the list and detail columns must
    // always stay on screen.
    EXPECT_TRUE(columns->isCollapsible(0));
    EXPECT_FALSE(columns->isCollapsible(1));
    EXPECT_FALSE(columns->isCollapsible(2));
    // Checks the narrowest window and a wide one; at each width every column must stay within its
    // bounds, whatever the splitter does with the extra room.
    for (int width : {960, 2400}) {
        SCOPED_TRACE(width);
        window->resize(width, 800);
        settle();
        const int sidebar = window->sidebarColumn()->width();
        const int list = window->listColumn()->width();
        const int detail = window->detailColumn()->width();
        EXPECT_GE(sidebar, 200);
        EXPECT_LE(sidebar, 320);
        EXPECT_GE(list, 280);
        EXPECT_LE(list, 520);
        EXPECT_GE(detail, 440);
        // Three columns have two splitter handles between them, so the widths plus two handle
        // widths must equal the splitter's whole width: no space is left over or overlapped.
        EXPECT_EQ(sidebar + list + detail + 2 * columns->handleWidth(), columns->width())
            << "detail takes the rest";
    }
    // These run after the loop, so they check the last width, 2400, where the sidebar and list sit
    // at 240 and 340 and the detail column absorbs the rest.
    EXPECT_EQ(window->sidebarColumn()->width(), 240) << "wide windows keep the ideal widths";
    EXPECT_EQ(window->listColumn()->width(), 340);
}

TEST_F(MainWindowTest, IsDarkWithItsMenusAndAlertsAndTitledPostlark) {
    makeWindow();
    // The server error is raised before the first show so that the alert exists and its palette
    // can be checked along with the window and the appearance menu.
    model->setServerErrorMessage("port taken");
    model->setShowingServerError(true);
    window->show();
    settle();
    ASSERT_NE(window->serverErrorAlert(), nullptr);

    const QWidget* popups[] = {window.get(), window->toolbar()->appearanceMenu(), window->serverErrorAlert()};
    for (const QWidget* popup : popups) {
        SCOPED_TRACE(popup->objectName().toStdString());
        // Dark means a background lightness under 0.3 and a text lightness over 0.9, on QColor's 0
        // to 1 scale; each widget must also share the window's style object.
        EXPECT_LT(popup->palette().color(QPalette::Window).lightnessF(), 0.3);
        EXPECT_GT(popup->palette().color(QPalette::WindowText).lightnessF(), 0.9);
        EXPECT_EQ(popup->style(), window->style());
    }
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Postlark"));
    // Renaming, hiding and showing again checks that the title is restored on each show, not only
    // when the window is built.
    window->setWindowTitle(QStringLiteral("Renamed"));
    window->hide();
    window->show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Postlark")) << "set again on show";
}

TEST_F(MainWindowTest, LoadsOncePerSelectionChangeAndNotOnFirstShow) {
    makeModel();
    const UUID first = UUID::random();
    const UUID second = UUID::random();
    // The focus is set before any window exists, so opening the window must not start a load for a
    // message that was already chosen.
    model->setSelectedMessageID(first);
    makeWindow();
    window->show();
    settle();
    EXPECT_EQ(loads, 0) << "already selected when the window opens";

    model->setSelectedMessageID(second);
    EXPECT_EQ(loads, 1);
    // A no-op edit leaves the value as it was, which must not count as a change.
    model->modifySelectedMessageID([](std::optional<UUID>&) {});
    EXPECT_EQ(loads, 1) << "a change in place to the same value";
    // Two changes in a row, the second one clearing the focus, give two more loads: 1 + 2 = 3, so
    // consecutive changes are not merged.
    model->setSelectedMessageID(first);
    model->setSelectedMessageID(std::nullopt);
    EXPECT_EQ(loads, 3) << "one per change, clearing included, none coalesced";

    {
        // A second window on the same model, never shown; one change still adds a single load (3
        // to 4), not one per window.
        MainWindow other(*model, MainWindow::Services{clipboard, defaults, {}, nullptr, {}});
        model->setSelectedMessageID(second);
        EXPECT_EQ(loads, 4) << "one per change with two windows open";
    }
    // The block's window is already destroyed, and here the first one goes too; with no window
    // left, a change of focus must load nothing.
    window.reset();
    model->setSelectedMessageID(first);
    EXPECT_EQ(loads, 4) << "none once no window shows the focus";
}

/// Counts what happens to the files of one folder, as the kernel reports it: opens and files renamed
/// into it (the store writes a record as a temporary file renamed over metadata.json). Closes are
/// watched too: the kernel merges an event into an unread one just like it, so two opens of a file
/// in a row count once, while open, close, open count twice.
class FolderEvents {
public:
    // Opens a non-blocking inotify descriptor and watches the folder for opens, closes and renames
    // into it; watching_ stays false if either call fails, and each test asserts it before
    // counting.
    explicit FolderEvents(const std::filesystem::path& folder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watching_ = fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE | IN_MOVED_TO) >= 0;
    }
    // The descriptor is closed only when inotify_init1 succeeded.
    ~FolderEvents() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Copying is deleted so that two objects never close the same descriptor.
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    bool watching() const { return watching_; }
    /// How many events of `kind` named `file` came so far.
    int count(std::uint32_t kind, const std::string& file) {
        // Aligned like inotify_event so that the records read into it can be reinterpreted in
        // place.
        alignas(inotify_event) char buffer[4096];
        // Drains every pending event: the descriptor is non-blocking, so read returns -1 once the
        // queue is empty and the loop ends; counts build up in seen_ across calls.
        for (ssize_t length; (length = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events without a name refer to the watched folder itself and are skipped. The
                // mask is narrowed to IN_OPEN and IN_MOVED_TO, so a close is stored under kind 0
                // and never matches a query for opens or renames.
                if (event->len > 0)
                    ++seen_[{event->mask & (IN_OPEN | IN_MOVED_TO), std::string(event->name)}];
                // Each record is the fixed header followed by len bytes of name and padding, so
                // this steps to the start of the next record.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        // operator[] inserts a zero for a key never seen, so a file with no events counts 0.
        return seen_[{kind, file}];
    }

private:
    // The inotify descriptor, negative when creation failed.
    int fd_;
    bool watching_ = false;
    // Event counts, keyed by the narrowed mask and the file name.
    std::map<std::pair<std::uint32_t, std::string>, int> seen_;
};

/// The window around the view model's own loads, with the reads and writes of one message counted.
class MainWindowReadTest : public testing::WindowFixture {
protected:
    /// Waits until the source of `message` (holding `subjectLine`) is shown and the loads are over,
    /// then expects one read of the source and one mark-read write of the record.
    void expectReadAndMarkedOnce(FolderEvents& events, const MessagePtr& message, const std::string& subjectLine) {
        // Fails the test if the raw source never shows the subject line, or if the model never
        // goes idle.
        ASSERT_TRUE(processEventsUntil(
            [&] { return model->rawContent().find(subjectLine) != std::string::npos && !model->isBusy(); }));
        // A further 50 ms lets a duplicate read or write arrive before counting, so that an extra
        // one would show up as 2.
        processEventsFor(std::chrono::milliseconds(50));
        EXPECT_TRUE(stored(message)->isRead);
        // Back-to-back opens merge into one event, so exactly 1 means no second open came after a
        // close.
        EXPECT_EQ(events.count(IN_OPEN, "raw.eml"), 1) << "one read of the raw source";
        EXPECT_EQ(events.count(IN_MOVED_TO, "metadata.json"), 1) << "one mark-read write";
    }
};

TEST_F(MainWindowReadTest, TwoWindowsReadAndMarkTheFocusedMessageOnce) {
    makeModel();
    const MessagePtr older = storeMessage("INBOX", "Older", "Sat, 12 Dec 2026 10:00:00 +0000");
    storeMessage("INBOX", "Newer", "Sat, 12 Dec 2026 11:00:00 +0000");
    await(model->refresh()); // focuses and opens the newer one
    makeWindow();
    MainWindow second(*model, MainWindow::Services{clipboard, defaults, {}, nullptr, {}});
    model->focusedMessageLoader().setStart({}); // the view model's own load
    // Two views are registered, the fixture's window and `second`, yet the reads counted below
    // must stay at one.
    ASSERT_EQ(model->focusedMessageLoader().viewCount(), 2u);
    // Watching starts only now, so only the reads and writes caused by the focus change below are
    // counted.
    FolderEvents events(storage().rawPath(*older).parent_path());
    ASSERT_TRUE(events.watching());

    // Focusing the older message must read its source once and write its record once, not once per
    // window.
    model->setSelectedMessageID(older->id);
    expectReadAndMarkedOnce(events, older, "Subject: Older");
}

TEST_F(MainWindowReadTest, ChoosingAMailboxReadsAndMarksItsNewestMessageOnce) {
    makeModel();
    storeMessage("INBOX", "Here", "Sat, 12 Dec 2026 10:00:00 +0000");
    storeMessage("Work", "Work older", "Sat, 12 Dec 2026 09:00:00 +0000");
    const MessagePtr newest = storeMessage("Work", "Work newer", "Sat, 12 Dec 2026 11:00:00 +0000");
    // INBOX is chosen before the refresh, so its message is focused and not Work's newest; the
    // assertion below checks this.
    model->setSelectedMailboxID("INBOX");
    await(model->refresh());
    makeWindow();
    model->focusedMessageLoader().setStart({}); // the view model's own load
    window->show();
    settle();
    ASSERT_NE(model->selectedMessageID(), newest->id);
    FolderEvents events(storage().rawPath(*newest).parent_path());
    ASSERT_TRUE(events.watching());

    // Switching the mailbox must focus Work's newest message and read and mark it exactly once.
    model->setSelectedMailboxID("Work");
    expectReadAndMarkedOnce(events, newest, "Subject: Work newer");
    EXPECT_EQ(model->selectedMessageID(), newest->id) << "the open message is the focused one";
}

TEST_F(MainWindowTest, ServerErrorAlertShowsTheMessageLiterallyAndClosesBack) {
    makeWindow();
    window->show();
    // Text holding markup, an ampersand, a %2 placeholder and blank lines; the alert must show it
    // unchanged, never as rich text or as a filled-in format string.
    const QString outside = QStringLiteral("<i>x</i> & %2\n\nline");
    struct Close {
        const char* button;
        int settingsOpened;
    };
    int expectedSettings = 0;
    // Closing with OK opens no settings; closing with Open Settings opens them once, so the
    // running total goes 0, then 1.
    for (const Close& close : {Close{"OK", 0}, Close{"Open Settings", 1}}) {
        SCOPED_TRACE(close.button);
        model->setServerErrorMessage(outside.toStdString());
        model->setShowingServerError(true);
        settle();
        QMessageBox* alert = window->serverErrorAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        EXPECT_EQ(alert->text(), QStringLiteral("Server Error"));
        EXPECT_EQ(alert->informativeText(), outside);
        for (const QLabel* label : alert->findChildren<QLabel*>())
            EXPECT_NE(label->textFormat(), Qt::RichText);
        // Qt gives QMessageBox's informative label this object name; the label must be set to
        // plain text explicitly, not just avoid rich text.
        auto* informative = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(informative, nullptr);
        EXPECT_EQ(informative->textFormat(), Qt::PlainText);
        EXPECT_EQ(alert->defaultButton()->text(), QStringLiteral("OK"));
        EXPECT_EQ(alert->escapeButton()->property("text").toString(), QStringLiteral("OK"));
        QPushButton* chosen = nullptr;
        for (QAbstractButton* button : alert->buttons()) {
            EXPECT_FALSE(button->accessibleName().isEmpty());
            if (button->text() == QString::fromLatin1(close.button))
                chosen = qobject_cast<QPushButton*>(button);
        }
        ASSERT_NE(chosen, nullptr);
        // Either button must clear showingServerError and delete the alert.
        chosen->click();
        settle();
        EXPECT_FALSE(model->showingServerError());
        EXPECT_EQ(window->serverErrorAlert(), nullptr);
        expectedSettings += close.settingsOpened;
        EXPECT_EQ(settingsOpened, expectedSettings);
    }

    // The alert is raised again and then the flag is cleared from the model side; the window must
    // close the alert on its own.
    model->setShowingServerError(true);
    settle();
    ASSERT_NE(window->serverErrorAlert(), nullptr);
    model->setShowingServerError(false);
    settle();
    EXPECT_EQ(window->serverErrorAlert(), nullptr) << "closed when the flag is cleared elsewhere";
}

TEST_F(MainWindowTest, EveryControlHasAnAccessibleName) {
    makeWindow();
    window->show();
    model->setServerErrorMessage("failed");
    model->setShowingServerError(true);
    settle();
    std::vector<const QWidget*> controls;
    // Collects every button, and every widget that can take focus, from the window and the open
    // alert.
    for (const QWidget* root :
         {static_cast<const QWidget*>(window.get()), static_cast<const QWidget*>(window->serverErrorAlert())})
        for (const QWidget* widget : root->findChildren<QWidget*>())
            if (qobject_cast<const QAbstractButton*>(widget) || widget->focusPolicy() != Qt::NoFocus)
                controls.push_back(widget);
    // Guards against a scan that finds nothing and so passes without checking anything.
    EXPECT_GT(controls.size(), 10u);
    for (const QWidget* control : controls) {
        // Selectable labels and scroll areas speak their text or their own name.
        const auto* label = qobject_cast<const QLabel*>(control);
        // A label with no accessible name still counts as named when its own text is not empty.
        const QString spoken =
            label && control->accessibleName().isEmpty() ? label->text() : control->accessibleName();
        EXPECT_FALSE(spoken.isEmpty())
            << control->metaObject()->className() << " " << control->objectName().toStdString();
    }
    // Menu entries are actions, not widgets, so the appearance menu is checked through its
    // actions' text.
    for (const QAction* row : window->toolbar()->appearanceMenu()->actions())
        EXPECT_FALSE(row->text().isEmpty());
}

TEST_F(MainWindowTest, NoHiddenControlCanBeActivatedByAssistiveTechnology) {
    makeWindow();
    window->show();
    settle();
    // A tagged copy of an inbox message, so the tag scene has something to filter.
    auto tagged = std::make_shared<EmailMessage>(*message("inbox", "tagged"));
    tagged->setTags({"billing"});
    const std::vector<Mailbox> mailboxes = {Mailbox{"inbox", {tagged, message("inbox", "plain")}},
                                            Mailbox{".Trash", {message(".Trash", "gone")}}};
    struct Scene {
        const char* name;
        std::function<void()> arrange;
        bool withMail = true;
    };
    const std::vector<Scene> scenes = {
        {"no mail yet", [] {}, false},
        // The card's warning hides with its "Start Server", which would stop the server now.
        {"no mail yet, the server started", [&] { model->setIsServerRunning(true); }, false},
        {"a mailbox", [&] { model->setSelectedMailboxID("inbox"); }},
        {"a search that matches nothing",
         [&] {
             model->setSelectedMailboxID("inbox");
             model->setSearchText("nowhere");
         }},
        {"the Trash", [&] { model->setSelectedMailboxID(".Trash"); }},
        {"a tag filter", [&] { model->scope().selectTag("billing"); }},
    };
    // Scenes run in order on the same window. Each one resets the search text, and mail scenes
    // reload the mailboxes and tag counts, but settings such as the server state carry over.
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        if (scene.withMail) {
            model->setMailboxes(mailboxes);
            model->setTagCounts({{"billing", 1}});
        }
        model->setSearchText("");
        scene.arrange();
        settle();
        int hidden = 0;
        // Only the main window's own buttons that are hidden in it are checked; each must be
        // disabled and must not act when forced through accessibility.
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            // Qt's own included: the search field's clear button while it is empty, the toolbar's
            // overflow button while everything fits.
            if (button->window() != window.get() || button->isVisibleTo(window.get()))
                continue;
            SCOPED_TRACE(std::string(button->metaObject()->className()) + " " +
                         button->accessibleName().toStdString());
            ++hidden;
            EXPECT_FALSE(button->isEnabled());
            EXPECT_FALSE(testing::activatedWhenForced(button));
        }
        // Every scene must hide at least one button, so the check never passes with nothing
        // examined.
        EXPECT_GT(hidden, 0) << "every scene hides some control";
        // As a screen reader walks the window: nothing hidden offers an action.
        for (const testing::AccessibleFault& fault : testing::accessibleFaults(window.get()))
            ADD_FAILURE() << fault;
    }
}

// One case of the install reminder: whether the app is installed, the stored suppression setting
// if there is one, and how many notices two shows must offer.
struct ReminderRow {
    const char* name;
    bool installed;
    std::optional<bool> suppressed;
    int notices;
};

void PrintTo(const ReminderRow& row, std::ostream* out) {
    *out << row.name;
}

class InstallReminderTest : public testing::WindowFixture,
                            public ::testing::WithParamInterface<ReminderRow> {};

// Shows the window, closes any open notice, then hides and shows again; two shows therefore give 2
// notices unless the app is installed or the notice is suppressed.
TEST_P(InstallReminderTest, OffersTheNoticeOnEveryShowUnlessInstalledOrSuppressed) {
    const ReminderRow& row = GetParam();
    reminder.installed = row.installed;
    if (row.suppressed)
        defaults.setBoolean(MainWindow::suppressInstallLocationNoticeKey, *row.suppressed);
    makeWindow();
    window->show();
    // Closing the open notice, if there is one, lets the second show offer it again.
    if (reminder.onClosed)
        reminder.onClosed();
    window->hide();
    window->show();
    EXPECT_EQ(reminder.noticesShown, row.notices);
}

// Being installed outranks suppression: an explicit false still gives 0, and only true silences
// the notice for an app that is not installed.
INSTANTIATE_TEST_SUITE_P(Rows, InstallReminderTest,
                         ::testing::Values(ReminderRow{"Installed", true, std::nullopt, 0},
                                           ReminderRow{"InstalledSuppressionIgnored", true, false, 0},
                                           ReminderRow{"ElsewhereEachShow", false, std::nullopt, 2},
                                           ReminderRow{"ElsewhereNotSuppressed", false, false, 2},
                                           ReminderRow{"ElsewhereSuppressed", false, true, 0}),
                         [](const ::testing::TestParamInfo<ReminderRow>& info) {
                             return std::string(info.param.name);
                         });

using InstallReminderFlowTest = testing::WindowFixture;

TEST_F(InstallReminderFlowTest, OneNoticeAtATimeAndSuppressingIsRemembered) {
    reminder.installed = false;
    makeWindow();
    window->show();
    // The notice from the first show is never closed, so the second show must not add another one.
    window->hide();
    window->show();
    EXPECT_EQ(reminder.noticesShown, 1) << "not offered again while it is open";

    // Choosing to suppress and then closing must store true under the key, and later shows must
    // offer no notice.
    reminder.onSuppress();
    reminder.onClosed();
    EXPECT_EQ(defaults.boolean(MainWindow::suppressInstallLocationNoticeKey), true);
    window->hide();
    window->show();
    EXPECT_EQ(reminder.noticesShown, 1);
}

} // namespace
} // namespace postlark
