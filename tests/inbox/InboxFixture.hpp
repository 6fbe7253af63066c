// InboxFixture.hpp - a view model on a real store in temporary folders, with fake desktop services.
#pragma once

#include "inbox/InboxBackend.hpp"
#include "inbox/InboxViewModel.hpp"
#include "model/ServerConfiguration.hpp"
#include "platform/UserDefaults.hpp"
#include "store/EmailStorage.hpp"
#include "support/FakeClipboard.hpp"
#include "support/FakeLauncherBadge.hpp"
#include "support/FakeNotifier.hpp"
#include "support/FakeSavePanel.hpp"
#include "support/FakeSoundPlayer.hpp"
#include "support/FakeWorkspace.hpp"
#include "support/TemporaryDirectory.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace postlark::testing {

/// Owns the folders, the user defaults, the fakes and (after `makeModel`) the view model. Listeners
/// never start: the configuration's `autoStart` is off.
class InboxFixture : public ::testing::Test {
protected:
    InboxFixture() { folders.pointXDGFoldersHere(); }

    ~InboxFixture() override {
        model.reset();
        // Let detached work that resumes on the loop finish before the folders go.
        processEventsFor(std::chrono::milliseconds(20));
    }

    /// Builds the view model and waits for its start-up load.
    InboxViewModel& makeModel() {
        ServerConfiguration configuration;
        configuration.autoStart = false;
        auto backend = std::make_unique<InboxBackend>(configuration, folders.path() / "store");
        model = std::make_unique<InboxViewModel>(
            std::move(backend), defaults,
            DesktopServices{notifier, badge, sound, clipboard, workspace, savePanel}, installedApp);
        await(model->refresh());
        return *model;
    }

    EmailStorage& storage() { return model->backend().storage(); }

    /// Stores a message through the model's store (the model does not see it until a refresh or arrival).
    MessagePtr storeMessage(const std::string& folder, const std::string& subject, const std::string& date,
                            const std::string& extraHeaders = {}, const std::string& body = "body\r\n") {
        std::string raw = "From: sender@example.com\r\nTo: rcpt@example.com\r\nSubject: " + subject +
                          "\r\nDate: " + date + "\r\n" + extraHeaders + "\r\n" + body;
        return storage().store(raw, "sender@example.com", {"rcpt@example.com"}, folder);
    }

    template <class T> static T await(QCoro::Task<T> task) { return QCoro::waitFor(std::move(task)); }
    static void await(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

    /// Runs the Qt loop until `done` holds or `timeout` passes; answers `done()`.
    static bool processEventsUntil(const std::function<bool()>& done,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        QDeadlineTimer deadline(timeout);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
    static void processEventsFor(std::chrono::milliseconds duration) {
        QDeadlineTimer deadline(duration);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    TemporaryDirectory folders;
    UserDefaults defaults{folders.path() / "defaults.json"};
    FakeNotifier notifier;
    FakeLauncherBadge badge;
    FakeSoundPlayer sound;
    FakeClipboard clipboard;
    FakeWorkspace workspace;
    FakeSavePanel savePanel;
    bool installedApp = false;
    std::unique_ptr<InboxViewModel> model;
};

} // namespace postlark::testing
