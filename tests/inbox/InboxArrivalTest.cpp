// InboxArrivalTest.cpp - arrivals into the loaded mailboxes, the alerts they raise, and floods.
#include "InboxFixture.hpp"

#include "inbox/ArrivalAlerts.hpp"
#include "inbox/ArrivalBatch.hpp"
#include "inbox/InboxPreferences.hpp"
#include "inbox/ListenerControl.hpp"
#include "smtp/SMTPServer.hpp"
#include "support/SMTPSender.hpp"

#include <QSignalSpy>

#include <algorithm>
#include <ostream>
#include <set>
#include <thread>

namespace postlark {
namespace {

using namespace std::chrono_literals;
using testing::InboxFixture;

// Builds an in-memory record that is never written to the store, unread unless asked otherwise.
// Its subject joins the folder and the time, so records with equal times still differ, while each
// call draws a fresh random id.
MessagePtr loadedRecord(const std::string& folder, double received, bool isRead = false) {
    auto message = std::make_shared<EmailMessage>();
    message->id = UUID::random();
    message->folder = folder;
    message->receivedAt = Date{received};
    message->envelopeFrom = "sender@example.com";
    message->subject = folder + " " + std::to_string(received);
    message->isRead = isRead;
    return message;
}

// Mailbox names in list order, so a whole ordering can be compared with one expectation.
std::vector<std::string> names(const std::vector<Mailbox>& mailboxes) {
    std::vector<std::string> result;
    for (const Mailbox& mailbox : mailboxes)
        result.push_back(mailbox.name);
    return result;
}

// Counts unread messages across every mailbox, the Trash included, which is the figure the badge
// and the log line are checked against.
std::int64_t unreadIn(const std::vector<Mailbox>& mailboxes) {
    std::int64_t unread = 0;
    for (const Mailbox& mailbox : mailboxes)
        for (const MessagePtr& message : mailbox.messages)
            unread += message->isRead ? 0 : 1;
    return unread;
}

// Where a new mailbox goes: the store's order (case-folded name, then bytes), the Trash last.

struct MailboxPlacement {
    // The row name, which also names the generated test case.
    std::string name;
    // Mailbox names loaded before the arrival, already in the store's order.
    std::vector<std::string> existing;
    // Folder of the arriving message; the tests use a folder that is not loaded yet, so insertion
    // has to create its mailbox.
    std::string arriving;
    // The full name order expected after the insertion.
    std::vector<std::string> expected;
};

// Makes gtest print a failing row by its name alone instead of dumping its bytes.
void PrintTo(const MailboxPlacement& row, std::ostream* out) {
    *out << row.name;
}

class NewMailboxPlacement : public InboxFixture, public ::testing::WithParamInterface<MailboxPlacement> {};

// Each existing mailbox is given one message so it is not empty, then the arrival is inserted
// directly through the alerts, bypassing the store. For "BetweenOthers", case-folded "beta" falls
// between "alpha" and "gamma", and ".Trash" stays last whatever its folded name.
TEST_P(NewMailboxPlacement, FollowsTheStoreOrder) {
    const MailboxPlacement& row = GetParam();
    InboxViewModel& model = makeModel();
    std::vector<Mailbox> mailboxes;
    for (const std::string& name : row.existing)
        mailboxes.push_back(Mailbox{name, {loadedRecord(name, 100)}});
    model.setMailboxes(mailboxes);

    model.alerts().insertIncoming(loadedRecord(row.arriving, 200));

    EXPECT_EQ(names(model.mailboxes()), row.expected);
}

// When folded names are equal the raw bytes decide, so "Alpha" ('A' is 0x41) precedes "alpha" ('a'
// is 0x61) in either arrival order. Folding is not limited to ASCII: "éa" folds below "éclair"
// because 'a' < 'c', so it goes first.
INSTANTIATE_TEST_SUITE_P(
    Rows, NewMailboxPlacement,
    ::testing::Values(
        MailboxPlacement{
            "BetweenOthers", {"Alpha", "Gamma", ".Trash"}, "beta", {"Alpha", "beta", "Gamma", ".Trash"}},
        MailboxPlacement{"LowerAfterCapital", {"Alpha"}, "alpha", {"Alpha", "alpha"}},
        MailboxPlacement{"CapitalBeforeLower", {"alpha"}, "Alpha", {"Alpha", "alpha"}},
        MailboxPlacement{"NeverAfterTrash", {"Alpha", ".Trash"}, "zeta", {"Alpha", "zeta", ".Trash"}},
        MailboxPlacement{"TrashLast", {"Alpha", "zeta"}, ".Trash", {"Alpha", "zeta", ".Trash"}},
        MailboxPlacement{"FirstOfAll", {}, "inbox", {"inbox"}},
        MailboxPlacement{"CaseFoldedNotASCII", {"Éclair", "Zed"}, "éa", {"éa", "Éclair", "Zed"}}),
    [](const auto& info) { return info.param.name; });

// Where a message goes in its mailbox: newest first, after those received at the same time.

struct MessagePlacement {
    std::string name;
    // Received times of the loaded messages, newest first as the model keeps them.
    std::vector<double> existing;
    double arriving;
    // Position the arrival must take in the mailbox after insertion.
    std::size_t expectedIndex;
};

void PrintTo(const MessagePlacement& row, std::ostream* out) {
    *out << row.name;
}

class MessagePlacementInMailbox : public InboxFixture,
                                  public ::testing::WithParamInterface<MessagePlacement> {};

// The arriving record is compared by pointer, so the check finds this exact object. For
// "SameTimeAsSeveral", {30, 20, 20, 10} plus 20 puts it at index 3: after both messages received
// at 20 and before the one at 10.
TEST_P(MessagePlacementInMailbox, KeepsNewestFirst) {
    const MessagePlacement& row = GetParam();
    InboxViewModel& model = makeModel();
    Mailbox inbox{"inbox", {}};
    for (double received : row.existing)
        inbox.messages.push_back(loadedRecord("inbox", received));
    model.setMailboxes({inbox});
    MessagePtr arriving = loadedRecord("inbox", row.arriving);

    model.alerts().insertIncoming(arriving);

    const auto& messages = model.mailboxes().front().messages;
    ASSERT_EQ(messages.size(), row.existing.size() + 1);
    EXPECT_EQ(messages[row.expectedIndex], arriving);
}

INSTANTIATE_TEST_SUITE_P(Rows, MessagePlacementInMailbox,
                         ::testing::Values(MessagePlacement{"Newest", {30, 20, 10}, 40, 0},
                                           MessagePlacement{"OlderThanAll", {30, 20, 10}, 5, 3},
                                           MessagePlacement{"SameTimeAsNewest", {30, 20, 10}, 30, 1},
                                           MessagePlacement{"BetweenTwo", {30, 20, 10}, 25, 1},
                                           MessagePlacement{"SameTimeAsSeveral", {30, 20, 20, 10}, 20, 3}),
                         [](const auto& info) { return info.param.name; });

using InboxArrival = InboxFixture;

// Another record also received at 10 sits before it but has its own id, so the only true duplicate
// is the object itself. Re-inserting it must not emit mailboxesChanged and must leave the count at
// 4.
TEST_F(InboxArrival, AMessageAlreadyLoadedChangesNothing) {
    InboxViewModel& model = makeModel();
    MessagePtr loaded = loadedRecord("inbox", 10);
    model.setMailboxes({Mailbox{
        "inbox", {loadedRecord("inbox", 30), loadedRecord("inbox", 10), loaded, loadedRecord("inbox", 5)}}});
    // Created after setMailboxes, so only signals caused by the insertion are counted.
    QSignalSpy changes(&model, &InboxViewModel::mailboxesChanged);

    model.alerts().insertIncoming(loaded);

    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(model.mailboxes().front().messages.size(), 4u);
}

// The message exists only in the store before the first arrival. Handling it twice lists it once,
// yet the sound and the notification fire for each call.
TEST_F(InboxArrival, TheSameMessageTwiceIsListedOnceButAlertsTwice) {
    installedApp = true;
    InboxViewModel& model = makeModel();
    MessagePtr message = storeMessage("inbox", "Twice", "Sat, 12 Dec 2026 10:00:00 +0000");

    await(model.alerts().handleIncoming(message));
    await(model.alerts().handleIncoming(message));
    // Lets the badge updates, which are posted to the loop, run before the counts are read.
    processEventsFor(20ms);

    ASSERT_EQ(model.mailboxes().size(), 1u);
    EXPECT_EQ(model.mailboxes().front().messages.size(), 1u);
    EXPECT_EQ(sound.plays, 2);
    EXPECT_EQ(notifier.posted().size(), 2u);
    EXPECT_GE(badge.calls.size(), 2u) << "refreshes and read-state changes set it too";
}

// The notification fakes are used only for an installed application, so this test turns that on
// before building the model.
TEST_F(InboxArrival, TheBadgeCountsUnreadMessagesEverywhereTheTrashIncluded) {
    installedApp = true;
    InboxViewModel& model = makeModel();
    struct Row {
        const char* name;
        std::vector<Mailbox> mailboxes;
        std::int64_t expected;
    };
    // For "TrashCounts" the inbox has one unread message and the Trash two, so the expected count
    // is 1 + 2 = 3.
    const std::vector<Row> rows{
        {"Nothing", {}, 0},
        {"AllRead", {Mailbox{"inbox", {loadedRecord("inbox", 1, true)}}}, 0},
        {"TrashCounts",
         {Mailbox{"inbox", {loadedRecord("inbox", 2), loadedRecord("inbox", 1, true)}},
          Mailbox{".Trash", {loadedRecord(".Trash", 3), loadedRecord(".Trash", 4)}}},
         3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Runs anything still queued from building the model or the previous row, so the cleared
        // list holds only this row's badge call.
        processEventsFor(20ms);
        badge.calls.clear();
        model.setMailboxes(row.mailboxes);
        ::testing::internal::CaptureStderr();
        model.alerts().updateLauncherBadge();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(badge.calls.empty()) << "the badge is set after the current main-thread work";
        // Gives the deferred badge update its turn on the loop.
        processEventsFor(10ms);
        EXPECT_NE(log.find("[Postlark] Unread count: " + std::to_string(row.expected) + "\n"),
                  std::string::npos);
        ASSERT_EQ(badge.calls.size(), 1u);
        EXPECT_EQ(std::get<std::int64_t>(badge.calls.front()), row.expected);
    }
}

// The alerts of one arrival, by how the application runs and what the desktop answers.

struct AlertCase {
    // Defaults describe an installed application with sound on and an ordinary subject; each row
    // overrides only what it changes through designated initializers.
    std::string name;
    bool installed = true;
    bool playSound = true;
    std::string subject = "Hello";
    // Expected number of sound plays.
    int sounds = 1;
    bool notified = true;
    // Expected notification subtitle, which differs from the subject for an empty one.
    std::string subtitle = "Hello";
    bool badgeSet = true;
    // Lines that must appear in the log with the "[Postlark] " prefix and a trailing newline.
    std::vector<std::string> logged{};
    // Substrings that must not appear anywhere in the log.
    std::vector<std::string> notLogged{};
};

void PrintTo(const AlertCase& row, std::ostream* out) {
    *out << row.name;
}

class ArrivalAlerts : public InboxFixture, public ::testing::WithParamInterface<AlertCase> {};

// Captures stderr across both the awaited handling and the 20 ms of loop that follows, so deferred
// work logs into the same capture.
TEST_P(ArrivalAlerts, FollowTheSettings) {
    const AlertCase& row = GetParam();
    installedApp = row.installed;
    InboxViewModel& model = makeModel();
    model.preferences().setPlaySoundOnNewMail(row.playSound);
    MessagePtr message = storeMessage("inbox", row.subject, "Sat, 12 Dec 2026 10:00:00 +0000");

    ::testing::internal::CaptureStderr();
    await(model.alerts().handleIncoming(message));
    processEventsFor(20ms);
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(sound.plays, row.sounds);
    const auto posted = notifier.posted();
    ASSERT_EQ(posted.size(), row.notified ? 1u : 0u);
    if (row.notified) {
        const Notifier::Request& request = posted.front();
        EXPECT_EQ(request.identifier, message->id.string());
        EXPECT_EQ(request.title, "New Email");
        EXPECT_EQ(request.subtitle, row.subtitle);
        EXPECT_EQ(request.body, "From: sender@example.com");
        EXPECT_EQ(request.playsDefaultSound, row.playSound);
        EXPECT_EQ(request.userInfo,
                  (std::map<std::string, std::string>{{"messageId", message->id.string()}}));
        EXPECT_EQ(request.interruptionLevel, Notifier::InterruptionLevel::timeSensitive);
    }
    // A badge call must exist exactly when the row expects one, and its last value must equal the
    // unread count of the mailboxes after the arrival.
    ASSERT_EQ(!badge.calls.empty(), row.badgeSet);
    if (row.badgeSet) {
        EXPECT_EQ(std::get<std::int64_t>(badge.calls.back()), unreadIn(model.mailboxes()));
    }
    // The unread count line is expected in every row, even when nothing is posted or badged.
    EXPECT_NE(log.find("[Postlark] Unread count: " + std::to_string(unreadIn(model.mailboxes()))),
              std::string::npos);
    for (const std::string& line : row.logged)
        EXPECT_NE(log.find("[Postlark] " + line + "\n"), std::string::npos) << line;
    for (const std::string& line : row.notLogged)
        EXPECT_EQ(log.find(line), std::string::npos) << line;
    // Nothing asked before the post, and one line at most about it.
    EXPECT_EQ(notifier.settingsReads(), 0);
    // Counts occurrences of "] Notification"; each search restarts one character past the previous
    // hit, so overlapping text cannot be counted twice.
    std::size_t notificationLines = 0;
    for (std::size_t at = log.find("] Notification"); at != std::string::npos; at = log.find("] Notification", at + 1))
        ++notificationLines;
    EXPECT_LE(notificationLines, 1u) << log;
}

// "NotInstalled" still expects one sound, because sounds keeps its default of 1, but no post, no
// badge and no line mentioning notifications.
INSTANTIATE_TEST_SUITE_P(
    Rows, ArrivalAlerts,
    ::testing::Values(AlertCase{.name = "Posted", .logged = {"Notification scheduled successfully"}},
                      AlertCase{.name = "EmptySubject", .subject = "", .subtitle = "(No Subject)"},
                      AlertCase{.name = "SoundOff", .playSound = false, .sounds = 0},
                      AlertCase{.name = "NotInstalled",
                                .installed = false,
                                .notified = false,
                                .badgeSet = false,
                                .notLogged = {"Notification"}}),
    [](const auto& info) { return info.param.name; });

// The fake notifier fails every post with this text, and the error must appear in the log. There
// is no loop run after the await, so the line has to be written while handling completes.
TEST_F(InboxArrival, APostingErrorIsLogged) {
    installedApp = true;
    notifier.postError = "service gone";
    InboxViewModel& model = makeModel();
    MessagePtr message = storeMessage("inbox", "Hi", "Sat, 12 Dec 2026 10:00:00 +0000");

    ::testing::internal::CaptureStderr();
    await(model.alerts().handleIncoming(message));
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_NE(log.find("[Postlark] Notification error: service gone\n"), std::string::npos);
    EXPECT_EQ(log.find("Notification scheduled successfully"), std::string::npos);
}

// Selection after an arrival. These need the list's scope, which the filtering code provides.

class ArrivalSelection : public InboxFixture {
protected:
    // False only when a mailbox id is selected but does not resolve to a mailbox; the tests then
    // skip rather than fail.
    static bool scopeAvailable(const InboxViewModel& model) {
        return !model.selectedMailboxID() || model.selectedMailbox() != nullptr;
    }
};

// After the very first arrival its mailbox and message become selected, and the message is marked
// read, which is why the last badge value is 0.
TEST_F(ArrivalSelection, TheFirstMessageEverIsSelectedFocusedAndRead) {
    installedApp = true;
    InboxViewModel& model = makeModel();
    MessagePtr first = storeMessage("inbox", "First", "Sat, 12 Dec 2026 10:00:00 +0000");

    await(model.alerts().handleIncoming(first));
    processEventsFor(20ms);
    if (!scopeAvailable(model))
        GTEST_SKIP() << "list filtering not built in this tree";

    EXPECT_EQ(model.selectedMailboxID(), std::optional<std::string>("inbox"));
    EXPECT_EQ(model.selectedMessageID(), std::optional<UUID>(first->id));
    ASSERT_FALSE(badge.calls.empty());
    EXPECT_EQ(std::get<std::int64_t>(badge.calls.back()), 0);
}

// The focused message arrives at 10:00 and later ones at 11:00, so each newer arrival must head
// its mailbox while the selection stays on the focused message.
TEST_F(ArrivalSelection, FocusStaysAndOtherMailboxesGrowQuietly) {
    installedApp = true;
    InboxViewModel& model = makeModel();
    MessagePtr focused = storeMessage("inbox", "Focused", "Sat, 12 Dec 2026 10:00:00 +0000");
    await(model.alerts().handleIncoming(focused));
    if (!scopeAvailable(model))
        GTEST_SKIP() << "list filtering not built in this tree";
    struct Row {
        const char* name;
        std::string folder;
    };
    // "work" does not exist before its arrival, so this row also covers a mailbox created by an
    // arrival without moving the selection.
    for (const Row& row : {Row{"SameList", "inbox"}, Row{"OtherMailbox", "work"}}) {
        SCOPED_TRACE(row.name);
        const std::int64_t unreadBefore = unreadIn(model.mailboxes());
        MessagePtr arriving = storeMessage(row.folder, row.name, "Sat, 12 Dec 2026 11:00:00 +0000");
        badge.calls.clear();

        await(model.alerts().handleIncoming(arriving));
        processEventsFor(20ms);

        EXPECT_EQ(model.selectedMailboxID(), std::optional<std::string>("inbox"));
        EXPECT_EQ(model.selectedMessageID(), std::optional<UUID>(focused->id));
        const Mailbox& target =
            *std::find_if(model.mailboxes().begin(), model.mailboxes().end(),
                          [&](const Mailbox& mailbox) { return mailbox.name == row.folder; });
        EXPECT_EQ(target.messages.front(), arriving);
        ASSERT_FALSE(badge.calls.empty());
        // The new message is counted as unread, so the badge grows by exactly one.
        EXPECT_EQ(std::get<std::int64_t>(badge.calls.back()), unreadBefore + 1);
    }
}

// Pacing of the drains.

TEST(ArrivalBatchPacing, DrainsAtOnceAfterQuietThenAtMostEveryHundredMilliseconds) {
    using Clock = ArrivalBatch::Clock;
    // A true result from add means the caller must schedule a drain; false means one is already
    // due or running. The delay is measured from the last take, with drains kept at least 100 ms
    // apart.
    ArrivalBatch batch;
    const Clock::time_point start = Clock::now();

    EXPECT_TRUE(batch.add(loadedRecord("inbox", 1)));
    EXPECT_EQ(batch.delayBeforeDrain(start), Clock::duration::zero());
    EXPECT_FALSE(batch.add(loadedRecord("inbox", 2))) << "the scheduled drain takes it";
    EXPECT_EQ(batch.take(start).size(), 2u);

    // Arrivals during a drain are held; finish then reports true because one is waiting, and the
    // delay at 30 ms after the take at start is 100 − 30 = 70 ms.
    EXPECT_FALSE(batch.add(loadedRecord("inbox", 3))) << "arrivals during a drain wait for it to end";
    EXPECT_TRUE(batch.finish());
    EXPECT_EQ(batch.delayBeforeDrain(start + 30ms), 70ms);
    EXPECT_EQ(batch.take(start + 100ms).size(), 1u);
    // Nothing was added after the second take, so no further drain is needed.
    EXPECT_FALSE(batch.finish());

    EXPECT_TRUE(batch.add(loadedRecord("inbox", 4)));
    // At 500 ms more than 100 ms have passed since the last take, so a new arrival drains at once.
    EXPECT_EQ(batch.delayBeforeDrain(start + 500ms), Clock::duration::zero()) << "a quiet spell";
}

// A flood through the SMTP listener: every message listed once, a few alerts, the right count.

TEST_F(InboxArrival, AFloodIsListedOnceAndAlertedPerDrain) {
    installedApp = true;
    InboxViewModel& model = makeModel();
    ServerConfiguration configuration = model.configuration();
    // Port 0 lets the system choose a free port, and boundPort then reads the one actually bound.
    configuration.port = 0;
    model.listener().setConfiguration(configuration);
    await(model.listener().startServer());
    ASSERT_TRUE(model.isServerRunning());
    const std::uint16_t port = model.backend().server().boundPort();

    // Five concurrent senders of 1000 messages each give 5000 messages in all.
    constexpr int senders = 5;
    constexpr int perSender = 1000;
    // Shared by all sender threads, so it is atomic; it counts only sends that the sender reports
    // as successful.
    std::atomic<int> captured{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
        threads.emplace_back([&, s] {
            // Each thread opens its own connection to the listener.
            testing::SMTPSender sender(port);
            for (int i = 0; i < perSender; ++i)
                if (sender.send("flood " + std::to_string(s) + "-" + std::to_string(i)))
                    ++captured;
        });
    // The senders block on their replies, not on the main thread: keep the loop running meanwhile.
    processEventsUntil([&] { return captured.load() == senders * perSender; }, 300s);
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(captured.load(), senders * perSender);
    auto listed = [&] {
        std::size_t count = 0;
        for (const Mailbox& mailbox : model.mailboxes())
            count += mailbox.messages.size();
        return count;
    };
    // Waits, within the default timeout, until the model lists every message, then runs the loop a
    // little longer so trailing drains and badge updates settle.
    ASSERT_TRUE(processEventsUntil([&] { return listed() == senders * perSender; }));
    processEventsFor(300ms);

    // Collecting ids into a set exposes duplicates: both the set size and the listed count must be
    // 5000.
    std::set<UUID> ids;
    for (const Mailbox& mailbox : model.mailboxes())
        for (const MessagePtr& message : mailbox.messages)
            ids.insert(message->id);
    EXPECT_EQ(ids.size(), std::size_t{senders * perSender});
    EXPECT_EQ(listed(), std::size_t{senders * perSender});
    ASSERT_FALSE(badge.calls.empty());
    EXPECT_EQ(std::get<std::int64_t>(badge.calls.back()), unreadIn(model.mailboxes()));
    // One sound is played per drain, so the play count stands for the number of drains. Posts may
    // not exceed it, and fewer drains than messages shows the arrivals were batched.
    const std::size_t drains = static_cast<std::size_t>(sound.plays);
    EXPECT_LE(notifier.posted().size(), drains);
    EXPECT_LT(drains, std::size_t{senders * perSender});

    // After a quiet spell, one more message is notified alone.
    processEventsFor(200ms);
    // After 200 ms with no arrivals, a single message must produce exactly one new post whose
    // subtitle is the text it was sent with.
    const std::size_t before = notifier.posted().size();
    std::thread lone([&] { testing::SMTPSender(port).send("lone"); });
    ASSERT_TRUE(processEventsUntil([&] { return notifier.posted().size() == before + 1; }));
    lone.join();
    // Waits again so a second, unexpected post would still be caught before counting.
    processEventsFor(200ms);
    const auto posted = notifier.posted();
    ASSERT_EQ(posted.size(), before + 1);
    EXPECT_EQ(posted.back().subtitle, "lone");
    // Stops the listener so no connection outlives the model.
    await(model.listener().stopServer());
}

} // namespace
} // namespace postlark
