// DesktopWorkspaceTest.cpp - revealing through the file manager's D-Bus interface on a private bus.
#include "desktop/DesktopWorkspace.hpp"

#include "support/TemporaryDirectory.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace postlark {
namespace {

/// Stands in for the desktop's file manager: records each ShowItems call.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Gets one entry per ShowItems call, in call order; it stays the same length as startupIDs.
    std::vector<QStringList> shown;
    std::vector<QString> startupIDs;

public slots:
    // Exported as a D-Bus method because the object is registered with ExportAllSlots. Its name
    // and argument types must match the call the workspace makes on the FileManager1 interface.
    void ShowItems(const QStringList& uris, const QString& startupID) {
        shown.push_back(uris);
        startupIDs.push_back(startupID);
    }
};

/// A bus daemon of its own (no service files, so nothing is activated) for each test. Qt's D-Bus
/// connection aborts in libdbus on a bus that refuses eavesdropping, hence the policy.
class DesktopWorkspaceTest : public ::testing::Test {
protected:
    // Writes a bus config into the temporary folder: listen in that folder, EXTERNAL auth, and a
    // policy that allows every send, ownership and eavesdrop. With --print-address=1 the daemon
    // writes its address to stdout, and that first line becomes the address every connection uses.
    void SetUp() override {
        const auto config = folders.path() / "bus.conf";
        std::ofstream(config)
            << "<busconfig><type>session</type><listen>unix:tmpdir=" << folders.path().string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>";
        daemon.start("dbus-daemon", {"--config-file=" + QString::fromStdString(config.string()), "--nofork",
                                     "--print-address=1"});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        QDeadlineTimer deadline(5000);
        // Polls in 100 ms steps until a whole line is ready or five seconds pass. If no line
        // arrives, the empty address fails the check below.
        while (!daemon.canReadLine() && !deadline.hasExpired())
            daemon.waitForReadyRead(100);
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    // Drops both named connections before the daemon is killed. Skipping the settling wait would
    // leave Qt's D-Bus thread talking to a dead bus.
    void TearDown() override {
        QDBusConnection::disconnectFromBus("client");
        QDBusConnection::disconnectFromBus("fileManager");
        // The connections close on Qt's D-Bus thread; the daemon must outlive that.
        QDeadlineTimer settle(200);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        daemon.kill();
        daemon.waitForFinished(5000);
    }

    // Each name gives a separate connection, so the fake file manager and the client are separate
    // peers. TearDown disconnects by these same two names.
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address, name); }

    // Runs the event loop in 10 ms slices until done holds or five seconds pass. done is checked
    // once more so that success in the last slice still counts.
    static bool spinUntil(const std::function<bool()>& done) {
        QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    testing::TemporaryDirectory folders;
    QProcess daemon;
    QString address;
    // Collects the URLs the fallback opener was asked to open; it stays empty when the file
    // manager takes the call.
    std::vector<QUrl> opened;
};

// The path contains a space, a non-ASCII letter and '#'. The file manager must get exactly one
// percent-encoded file URL and an empty startup ID, and the fallback opener must never run.
TEST_F(DesktopWorkspaceTest, ShowItemsSelectsTheItemThroughTheFileManager) {
    FakeFileManager fileManager;
    QDBusConnection service = connect("fileManager");
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", &fileManager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

    DesktopWorkspace workspace(connect("client"), [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(workspace.revealInFileManager("/tmp/a b/caf\xC3\xA9 #1/raw.eml"));
    ASSERT_TRUE(spinUntil([&] { return !fileManager.shown.empty(); }));
    EXPECT_EQ(fileManager.shown.front(), QStringList{"file:///tmp/a%20b/caf%C3%A9%20%231/raw.eml"});
    EXPECT_EQ(fileManager.startupIDs.front(), QString());
    // Lets the reply reach the client and its watcher delete itself.
    QTest::qWait(300);
    EXPECT_TRUE(opened.empty());
}

// Nothing owns the FileManager1 name on this bus, and the config has no service files to start
// one, so the call fails. revealInFileManager still returns true at once; only later does the
// failure make it open the parent folder.
TEST_F(DesktopWorkspaceTest, WithoutAFileManagerTheParentFolderOpens) {
    DesktopWorkspace workspace(connect("client"), [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(workspace.revealInFileManager("/tmp/store/inbox/ID"));
    ASSERT_TRUE(spinUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile("/tmp/store/inbox"));

    // openFile hands the file's own URL to the opener directly; no event processing is needed
    // before the check.
    EXPECT_TRUE(workspace.openFile("/tmp/store/inbox/ID/raw.eml"));
    EXPECT_EQ(opened.back(), QUrl::fromLocalFile("/tmp/store/inbox/ID/raw.eml"));
}

} // namespace
} // namespace postlark

#include "DesktopWorkspaceTest.moc"
