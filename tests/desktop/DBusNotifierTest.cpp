// DBusNotifierTest.cpp - notifications and the launcher badge on a private session bus.
#include "PrivateSessionBus.hpp"

#include "desktop/DBusNotifier.hpp"
#include "desktop/LauncherEntryBadge.hpp"
#include "inbox/ArrivalAlerts.hpp"
#include "inbox/InboxBackend.hpp"
#include "inbox/InboxViewModel.hpp"
#include "platform/UserDefaults.hpp"
#include "support/FakeClipboard.hpp"
#include "support/FakeSavePanel.hpp"
#include "support/FakeSoundPlayer.hpp"
#include "support/FakeWorkspace.hpp"
#include "support/TemporaryDirectory.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QTest>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace postlark {
namespace {

using testing::PrivateSessionBus;

/// A notification service that records every Notify call and answers with fresh ids (or the id
/// it was asked to replace).
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One recorded Notify call, holding its eight arguments in the order the service method
    // receives them.
    struct Call {
        QString appName;
        uint replacesID = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    // Set before the service is published, or between rows, because GetCapabilities answers
    // whatever this holds at the moment it is asked.
    QStringList capabilities;
    // Tests clear this between rows and check its size, so each post must produce exactly one
    // entry.
    std::vector<Call> calls;
    // The first fresh id handed out is 41. The replace test expects 41 as the replaced id, and the
    // click test sends signals for id 41.
    uint nextID = 41;

public slots:
    // Exported by ExportAllSlots, so the notifier's capability query over the bus reaches this
    // slot.
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& appName, uint replacesID, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        calls.push_back(Call{appName, replacesID, icon, summary, body, actions, hints, timeout});
        // For example, a first call with replacesID 0 returns 41 and moves nextID to 42. A later
        // call with replacesID 41 returns 41 and leaves nextID unchanged.
        return replacesID != 0 ? replacesID : nextID++;
    }
};

/// Records the LauncherEntry signals seen on a connection.
class BadgeListener : public QObject {
    Q_OBJECT

public:
    // Filled through the slot below; each test clears it before triggering an update.
    std::vector<QDBusMessage> updates;

public slots:
    // Receives the whole message, so the test can inspect both the object path and the arguments.
    void onUpdate(const QDBusMessage& message) { updates.push_back(message); }
};

// Members are declared in dependency order. The bus is built before the two connections made from
// it, and since members are destroyed in reverse, the notifier and service go away before the bus.
class DBusServices : public ::testing::Test {
protected:
    /// Puts the fake service on the bus with the given capabilities.
    void publishService(QStringList capabilities) {
        // Capabilities are stored before registration so the very first GetCapabilities already
        // sees them.
        service.capabilities = std::move(capabilities);
        serviceConnection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                         QDBusConnection::ExportAllSlots);
        // The service name can be registered only once per fixture. A second call would fail here,
        // which is why the first test publishes once and then changes only `service.capabilities`
        // per row.
        ASSERT_TRUE(serviceConnection.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    // The answer arrives asynchronously, so qWaitFor runs the event loop for up to five seconds.
    // On a timeout the failure is recorded and default Settings are returned, so the test carries
    // on.
    Notifier::Settings readSettings() {
        std::optional<Notifier::Settings> settings;
        notifier.readSettings([&](Notifier::Settings answered) { settings = answered; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return settings.has_value(); }, 5000));
        return settings.value_or(Notifier::Settings{});
    }

    /// Posts and waits for the completion; answers its error.
    std::optional<std::string> post(Notifier::Request request) {
        // A separate `done` flag is needed because an empty `error` means success and cannot
        // signal completion.
        bool done = false;
        std::optional<std::string> error;
        notifier.post(std::move(request), [&](std::optional<std::string> answered) {
            error = std::move(answered);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        return error;
    }

    // Every request shares this identifier, which is why a second post replaces the first and why
    // the click test expects this exact text in the log. timeSensitive is the level the markup
    // test sees as urgency 1.
    static Notifier::Request request(std::string subtitle, bool sound = true) {
        Notifier::Request request;
        request.identifier = "0F8A2C1E-3B4D-4E5F-8A9B-1C2D3E4F5A6B";
        request.title = "New Email";
        request.subtitle = std::move(subtitle);
        request.body = "From: sender@example.com";
        request.playsDefaultSound = sound;
        request.interruptionLevel = Notifier::InterruptionLevel::timeSensitive;
        return request;
    }

    PrivateSessionBus bus;
    QDBusConnection serviceConnection = bus.connect();
    FakeNotificationService service;
    DBusNotifier notifier{bus.connect()};
};

TEST_F(DBusServices, NotifyCarriesTheMessageAsTheServiceReadsIt) {
    struct Row {
        const char* name;
        QStringList capabilities;
        bool sound;
        QString expectedBody;
        Notifier::Setting expectedSound;
    };
    const std::vector<Row> rows{
        {"Markup",
         {"body", "body-markup", "sound"},
         true,
         "&lt;img src=x&gt; &amp; &lt;a href=y&gt;hi&lt;/a&gt;\nFrom: sender@example.com",
         Notifier::Setting::enabled},
        {"PlainText",
         {"body"},
         false,
         "<img src=x> & <a href=y>hi</a>\nFrom: sender@example.com",
         Notifier::Setting::disabled},
    };
    // Publishes with no capabilities. Each row then sets its own list before a fresh notifier
    // reads them.
    publishService({});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh notifier per row: it reads the capabilities once.
        DBusNotifier fresh(bus.connect());
        service.capabilities = row.capabilities;
        service.calls.clear();
        std::optional<Notifier::Settings> settings;
        fresh.readSettings([&](Notifier::Settings answered) { settings = answered; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings.has_value(); }, 5000));
        EXPECT_EQ(settings->alert, Notifier::Setting::enabled);
        EXPECT_EQ(settings->sound, row.expectedSound);
        EXPECT_EQ(settings->badge, Notifier::Setting::enabled);

        bool done = false;
        fresh.post(request("<img src=x> & <a href=y>hi</a>", row.sound),
                   [&](std::optional<std::string> error) {
                       EXPECT_FALSE(error);
                       done = true;
                   });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));

        ASSERT_EQ(service.calls.size(), 1u);
        const FakeNotificationService::Call& call = service.calls.front();
        EXPECT_EQ(call.appName, "Postlark");
        EXPECT_EQ(call.replacesID, 0u);
        EXPECT_EQ(call.icon, "org.postlark.Postlark");
        EXPECT_EQ(call.summary, "New Email");
        EXPECT_EQ(call.body, row.expectedBody);
        // The action list holds the "default" key followed by an empty label.
        EXPECT_EQ(call.actions, (QStringList{"default", ""}));
        EXPECT_EQ(call.hints.value("desktop-entry").toString(), "org.postlark.Postlark");
        EXPECT_EQ(call.hints.value("category").toString(), "email.arrived");
        // The urgency hint must be sent as an unsigned byte, not an int, and level 1 is expected.
        EXPECT_EQ(call.hints.value("urgency").metaType(), QMetaType::fromType<uchar>());
        EXPECT_EQ(call.hints.value("urgency").toInt(), 1);
        // The sound-name hint is present only when the request asks for sound, and suppress-sound
        // is its inverse.
        EXPECT_EQ(call.hints.contains("sound-name"), row.sound);
        EXPECT_EQ(call.hints.value("suppress-sound").toBool(), !row.sound);
        if (row.sound) {
            EXPECT_EQ(call.hints.value("sound-name").toString(), "message-new-email");
        }
    }
}

TEST_F(DBusServices, SenderTextIsCleanedAndCut) {
    publishService({"body", "body-markup"});
    std::string subject;
    // 300 clusters are more than the cut keeps, and the megabyte of 'x' appended below must never
    // reach the body.
    for (int i = 0; i < 300; ++i)
        subject += "e\xCC\x81"; // one character: e with a combining acute accent
    subject += std::string(1 << 20, 'x');
    // The CR, LF, tab and DEL in the prefix each come out as a single space, giving "Line  break
    // and ". CR LF stays two spaces yet counts as one character when the cut is measured.
    ASSERT_FALSE(post(request("Line\r\nbreak\tand\x7F" + subject)));

    ASSERT_EQ(service.calls.size(), 1u);
    const QString body = service.calls.front().body;
    // `section('\n', 0, 0)` is everything before the first line feed, which is the cleaned subject
    // line.
    const QString firstLine = body.section('\n', 0, 0);
    EXPECT_TRUE(firstLine.startsWith("Line  break and "));
    // 200 characters: 15 of the prefix (CR LF is one), then 185 accented e's of two code points.
    EXPECT_EQ(firstLine.size(), 16 + 185 * 2);
    EXPECT_EQ(body.section('\n', 1), "From: sender@example.com");
}

TEST_F(DBusServices, ANotificationPostedAgainReplacesTheFirst) {
    publishService({"body"});
    ASSERT_FALSE(post(request("first")));
    ASSERT_FALSE(post(request("again")));

    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(service.calls[0].replacesID, 0u);
    // The second post carries 41, the id the fake returned for the first post, because both
    // requests share one identifier.
    EXPECT_EQ(service.calls[1].replacesID, 41u);
}

// Nothing is published, so no one owns the service name. Settings report alert and sound disabled,
// and the post's completion receives an error.
TEST_F(DBusServices, WithoutAServiceNothingIsShown) {
    const Notifier::Settings settings = readSettings();
    EXPECT_EQ(settings.alert, Notifier::Setting::disabled);
    EXPECT_EQ(settings.sound, Notifier::Setting::disabled);
    EXPECT_TRUE(post(request("nobody listens"))) << "the call's error comes back";
}

TEST_F(DBusServices, AServiceCheckAsksTheServiceAndPassesOnItsError) {
    const auto check = [this] {
        // The nested optional separates "no answer yet" (outer empty) from "answered with no
        // error" (inner empty). On timeout, "no answer" makes the result count as an error.
        std::optional<std::optional<std::string>> answer;
        notifier.checkService([&](std::optional<std::string> error) { answer.emplace(std::move(error)); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        return answer.value_or(std::optional<std::string>("no answer"));
    };
    const std::optional<std::string> error = check();
    ASSERT_TRUE(error);
    // Checked before publishing, the error text must name the missing service.
    EXPECT_NE(error->find("org.freedesktop.Notifications"), std::string::npos) << *error;

    publishService({QStringLiteral("body")});
    const std::optional<std::string> noError = check();
    EXPECT_FALSE(noError) << *noError;
}

TEST_F(DBusServices, TheViewModelLogsWhyNothingIsShownWithoutAService) {
    testing::TemporaryDirectory folders;
    // Redirects the XDG folders into the temporary directory, so the defaults and store this model
    // creates stay there.
    folders.pointXDGFoldersHere();
    UserDefaults defaults(folders.path() / "defaults.json");
    LauncherEntryBadge badge(bus.connect());
    testing::FakeSoundPlayer sound;
    testing::FakeClipboard clipboard;
    testing::FakeWorkspace workspace;
    testing::FakeSavePanel savePanel;
    ServerConfiguration configuration;
    configuration.autoStart = false;
    {
        InboxViewModel model(std::make_unique<InboxBackend>(configuration, folders.path() / "store"),
                             defaults,
                             DesktopServices{notifier, badge, sound, clipboard, workspace, savePanel}, true);
        EmailMessage message;
        message.id = UUID::random();
        message.subject = "Unseen";
        ::testing::internal::CaptureStderr();
        model.alerts().postNewMailNotification(message);
        // The post fails asynchronously, so 300 ms of event processing gives the error time to
        // arrive before stderr is read.
        QTest::qWait(300);
        const std::string log = ::testing::internal::GetCapturedStderr();
        // One line: the service's own error, from a post asked nothing beforehand.
        const std::string::size_type line = log.find("[Postlark] Notification error: ");
        ASSERT_NE(line, std::string::npos) << log;
        EXPECT_NE(log.find("org.freedesktop.Notifications", line), std::string::npos) << log;
        // No second "[Postlark] Notification" line may follow the first one, so the failure is
        // logged once.
        EXPECT_EQ(log.find("[Postlark] Notification", line + 1), std::string::npos) << log;
    }
    // Lets events queued by the model's destruction run before the fixture members are destroyed.
    QTest::qWait(50);
}

TEST_F(DBusServices, AClickOnTheNotificationIsLoggedWithTheMessageID) {
    publishService({"body"});
    // Posting first lets the notifier tie id 41, returned by the fake, to the request's
    // identifier.
    ASSERT_FALSE(post(request("click me")));
    struct Row {
        const char* name;
        uint id;
        QString action;
        bool logged;
    };
    // Only the "default" action on the known id 41 logs. Another action on that id, or "default"
    // on the unknown id 7, logs nothing.
    for (const Row& row : {Row{"Default", 41, "default", true}, Row{"OtherAction", 41, "reply", false},
                           Row{"UnknownNotification", 7, "default", false}}) {
        SCOPED_TRACE(row.name);
        ::testing::internal::CaptureStderr();
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        // ActionInvoked carries a uint id and then the action string, in that order.
        signal << row.id << row.action;
        ASSERT_TRUE(serviceConnection.send(signal));
        QTest::qWait(200);
        const std::string log = ::testing::internal::GetCapturedStderr();
        // An exact match on stderr, so the line must end with a single newline and nothing else
        // may be logged.
        EXPECT_EQ(log == "[Postlark] Notification tapped: 0F8A2C1E-3B4D-4E5F-8A9B-1C2D3E4F5A6B\n", row.logged)
            << log;
    }
}

TEST_F(DBusServices, TheBadgeSignalCarriesTheCount) {
    QDBusConnection listenerConnection = bus.connect();
    BadgeListener listener;
    // Empty service and path strings match an Update signal from any sender. The listener uses its
    // own connection so it sees the signal as another client would.
    ASSERT_TRUE(
        listenerConnection.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                   QStringLiteral("Update"), &listener, SLOT(onUpdate(QDBusMessage))));
    LauncherEntryBadge badge(bus.connect());
    // The count goes from 3 to 0, so both a visible and a hidden badge are checked.
    for (std::int64_t count : {3, 0}) {
        SCOPED_TRACE(count);
        listener.updates.clear();
        badge.setCount(count);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !listener.updates.empty(); }, 5000));
        const QDBusMessage& update = listener.updates.front();
        EXPECT_EQ(update.path(), LauncherEntryBadge::objectPath);
        ASSERT_EQ(update.arguments().size(), 2);
        EXPECT_EQ(update.arguments()[0].toString(), "application://org.postlark.Postlark.desktop");
        const QVariantMap properties = qdbus_cast<QVariantMap>(update.arguments()[1]);
        // The count travels as a 64-bit integer (qlonglong), and count-visible is true only when
        // the count is above zero.
        EXPECT_EQ(properties.value("count").metaType(), QMetaType::fromType<qlonglong>());
        EXPECT_EQ(properties.value("count").toLongLong(), count);
        EXPECT_EQ(properties.value("count-visible").toBool(), count > 0);
    }
}

} // namespace
} // namespace postlark

#include "DBusNotifierTest.moc"
