// attachments_bench.cpp - selecting a stored message with 10,000 attachments in the detail column.
//
// Prints, for the selection, for scrolling through the attachments and for leaving the message, the
// longest single main-thread step until the column has settled (and what that step handled: the
// receiver's class and the event type), the resident memory added and the heap in use added (the
// rest is freed memory malloc keeps). Aim: no step over 100 ms, less than 100 MB added.
//
// Offscreen by default. Under an X server with the accessibility bus running it also plays an
// assistive technology that asks the window's accessible root for its child count every 20 ms and
// prints the longest round trip. Qt's bridge joins the accessibility bus only when it is running
// before the application starts, as in a desktop session:
// (one command line; a comment line may not end in a backslash)
//   QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 dbus-run-session -- sh -c
//     'gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus
//        --method org.a11y.Bus.GetAddress >/dev/null && xvfb-run -a build/bench/bench/attachments_bench'
#include "BenchProcess.hpp"
#include "BenchViewModel.hpp"
#include "TimedApplication.hpp"

#include "store/EmailStorage.hpp"
#include "viewer/attachments/AttachmentListView.hpp"
#include "viewer/attachments/AttachmentsSection.hpp"
#include "viewer/detail/MessageDetailView.hpp"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QScrollBar>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using postlark::bench::Clock;
using postlark::bench::millisecondsSince;
using postlark::bench::residentMiB;
using postlark::bench::threadCPUMilliseconds;
using postlark::bench::TimedApplication;
using namespace postlark;

constexpr int attachmentCount = 10'000;

/// Also names what the longest step handled (the receiver's class and the event's type) and notes
/// the largest processor time of a step.
class NamingApplication final : public TimedApplication {
public:
    using TimedApplication::TimedApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const double before = longestStep;
        const double cpuStart = threadCPUMilliseconds();
        const QEvent::Type type = event->type();
        const QString receiverClass = QString::fromLatin1(receiver->metaObject()->className());
        const bool handled = TimedApplication::notify(receiver, event);
        const double cpu = threadCPUMilliseconds() - cpuStart;
        double& ofClass = busiestByClass[receiverClass];
        ofClass = std::max(ofClass, cpu);
        if (cpu > busiestStep) {
            busiestStep = cpu;
            busiestWhat = QStringLiteral("%1, event type %2").arg(receiverClass).arg(int(type));
        }
        if (longestStep > before)
            longestWhat = QStringLiteral("%1, event type %2").arg(receiverClass).arg(int(type));
        return handled;
    }
    QString longestWhat;
    double busiestStep = 0;
    QString busiestWhat;
    /// The largest processor time of a step, by the receiver's class.
    std::map<QString, double> busiestByClass;

    /// The three receiver classes with the busiest steps.
    QString busiestClasses() const {
        std::vector<std::pair<double, QString>> ranked;
        for (const auto& [name, cpu] : busiestByClass)
            ranked.emplace_back(cpu, name);
        std::sort(ranked.rbegin(), ranked.rend());
        QStringList shown;
        for (std::size_t i = 0; i < std::min<std::size_t>(3, ranked.size()); ++i)
            shown.append(QStringLiteral("%1 %2 ms").arg(ranked[i].second).arg(ranked[i].first, 0, 'f', 1));
        return shown.join(QStringLiteral(", "));
    }
};

NamingApplication* application = nullptr;

/// A message with `count` small attachments of a few types, as an SMTP client would send it.
std::string manyAttachments(int count) {
    static const char* const types[] = {"application/pdf", "image/png", "text/plain", "application/zip",
                                        "application/octet-stream"};
    std::string raw = "From: Sender <sender@example.com>\r\nTo: <user@example.org>\r\n"
                      "Subject: Ten thousand attachments\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\n"
                      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"MIX\"\r\n\r\n"
                      "--MIX\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nMany files.\r\n";
    for (int i = 0; i < count; ++i) {
        const std::string name = "attachment-" + std::to_string(i) + ".dat";
        raw += "--MIX\r\nContent-Type: " + std::string(types[i % 5]) + "; name=\"" + name +
               "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" +
               name + "\"\r\n\r\nSGVsbG8sIHdvcmxkISBIZWxsbywgd29ybGQh\r\n";
    }
    return raw + "--MIX--\r\n";
}

/// An assistive technology on the accessibility bus: asks the window's accessible root for its
/// child count every 20 ms and keeps the longest round trip. The window answers these calls on the
/// main thread, so a busy main thread shows here as a slow answer.
class AccessibilityClient final : public QThread {
public:
    AccessibilityClient(QString address, QString service)
        : address_(std::move(address)), service_(std::move(service)) {}

    std::atomic<bool> stop{false};
    std::atomic<double> longest{0};
    std::atomic<int> calls{0};
    std::atomic<int> failures{0};

protected:
    void run() override {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("bench-client"));
        while (!stop) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                service_, QStringLiteral("/org/a11y/atspi/accessible/root"),
                QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildCount"));
            const auto start = Clock::now();
            const QDBusMessage reply = bus.call(call, QDBus::Block, 30000);
            const double took = millisecondsSince(start);
            ++calls;
            if (reply.type() != QDBusMessage::ReplyMessage)
                ++failures;
            longest = std::max(longest.load(), took);
            QThread::msleep(20);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-client"));
    }

private:
    QString address_;
    QString service_;
};

/// The accessibility bus's address, when the session has one.
QString accessibilityBusAddress() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusReply<QString> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    return reply.isValid() ? reply.value() : QString();
}

/// Heap in use now (every arena), in MiB: what RSS holds less the freed memory malloc keeps.
double heapInUseMiB() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

struct Figures {
    double total = 0;
    double longestStep = 0;
    double addedMiB = 0;
};

/// Runs `action` as one step, then the loop until `done` and a further `settleMs` (delayed layouts,
/// paints), noting the longest main-thread step and the memory added.
Figures measure(const char* label, const std::function<void()>& action, const std::function<bool()>& done,
                AccessibilityClient* client, int settleMs = 1000) {
    const double before = residentMiB();
    const double heapBefore = heapInUseMiB();
    if (client)
        client->longest = 0;
    application->longestStep = 0;
    application->busiestStep = 0;
    application->busiestWhat = QStringLiteral("the action");
    application->busiestByClass.clear();
    application->longestWhat = QStringLiteral("the action");
    const auto start = Clock::now();
    const double cpuStart = threadCPUMilliseconds();
    action();
    const double actionWall = millisecondsSince(start);
    const double actionCPU = threadCPUMilliseconds() - cpuStart;
    if (actionWall > application->longestStep) {
        application->longestStep = actionWall;
        application->longestWhat = QStringLiteral("the action's own call");
    }
    if (actionCPU > application->busiestStep) {
        application->busiestStep = actionCPU;
        application->busiestWhat = QStringLiteral("the action's own call");
    }
    postlark::bench::runUntil(done, 300000);
    const double total = millisecondsSince(start);
    const auto settled = Clock::now() + std::chrono::milliseconds(settleMs);
    postlark::bench::runUntil([&] { return Clock::now() > settled; });
    Figures figures{total, application->longestStep, residentMiB() - before};
    std::printf(
        "%-40s %9.1f ms until done, longest step %7.1f ms, RSS %+7.1f MiB (now %.1f MiB), heap %+7.1f MiB",
        label, figures.total, figures.longestStep, figures.addedMiB, residentMiB(),
        heapInUseMiB() - heapBefore);
    if (client)
        std::printf(", longest accessibility round trip %7.1f ms", client->longest.load());
    std::printf("\n%-40s longest step: %s; largest processor time of a step %.1f ms (%s)\n", "",
                qPrintable(application->longestWhat), application->busiestStep,
                qPrintable(application->busiestWhat));
    std::printf("%-40s busiest receivers: %s\n", "", qPrintable(application->busiestClasses()));
    std::fflush(stdout);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    NamingApplication app(argc, argv);
    application = &app;
    bench::BenchFolders folders;
    {
        EmailStorage storage(folders.store());
        const auto start = Clock::now();
        storage.store(manyAttachments(attachmentCount), "sender@example.com", {"user@example.org"}, "INBOX");
        storage.store("From: a@example.com\r\nSubject: Small\r\n\r\nSmall.\r\n", "a@example.com",
                      {"user@example.org"}, "INBOX");
        std::printf("stored a message with %d attachments in %.1f ms\n", attachmentCount,
                    millisecondsSince(start));
    }

    bench::BenchViewModel inbox(folders.path(), folders.store());
    InboxViewModel& model = inbox.model;
    QCoro::waitFor(model.refresh());
    const std::vector<MessagePtr> listed = model.currentMessages();
    MessagePtr many;
    MessagePtr small;
    for (const MessagePtr& message : listed)
        (message->attachments.empty() ? small : many) = message;
    if (!many || !small) {
        std::fprintf(stderr, "the stored messages were not listed\n");
        return 1;
    }

    MessageDetailView view(model, inbox.defaults);
    view.resize(900, 1000);
    view.QScrollArea::show();
    view.show(small);
    postlark::bench::runUntil([&] { return view.fullRecord() != nullptr; });

    std::unique_ptr<AccessibilityClient> client;
    const QString address = QAccessible::isActive() ? accessibilityBusAddress() : QString();
    const QDBusConnection bridge(QStringLiteral("a11y"));
    if (!address.isEmpty() && bridge.isConnected()) {
        client = std::make_unique<AccessibilityClient>(address, bridge.baseService());
        client->start();
    }
    std::printf("platform %s, accessibility %s, RSS %.1f MiB before the selection\n",
                qPrintable(QGuiApplication::platformName()), client ? "bridge with a client" : "off",
                residentMiB());
    std::fflush(stdout);

    AttachmentsSection* section = view.attachmentsSection();
    const auto settled = [&] { return view.fullRecord() && !section->isBuilding(); };
    model.setViewMode(MessageViewMode::text);
    measure(
        "select 10,000 attachments", [&] { view.show(many); }, settled, client.get());
    measure(
        "scroll the column to its end",
        [&] { view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum()); }, [] { return true; },
        client.get());
    measure(
        "scroll the attachments to their end",
        [&] {
            section->list()->verticalScrollBar()->setValue(section->list()->verticalScrollBar()->maximum());
        },
        [] { return true; }, client.get());
    measure(
        "select a small message", [&] { view.show(small); }, settled, client.get());
    measure(
        "select 10,000 attachments again", [&] { view.show(many); }, settled, client.get());

    if (client) {
        client->stop = true;
        client->wait();
        std::printf("accessibility client: %d calls, %d failed\n", client->calls.load(),
                    client->failures.load());
    }
    return 0;
}
