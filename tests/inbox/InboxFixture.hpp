// InboxFixture.hpp - a view model on a real store in temporary folders, with fake desktop services.
#pragma once

#include "inbox/InboxBackend.hpp"
#include "inbox/InboxViewModel.hpp"
#include "inbox/QtMainThreadDispatcher.hpp"
#include "model/ServerConfiguration.hpp"
#include "platform/MainThread.hpp"
#include "platform/UserDefaults.hpp"
#include "store/EmailStorage.hpp"
#include "support/FakeDesktopServices.hpp"
#include "support/TemporaryDirectory.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace postlark::testing {

/// Owns the folders, the user defaults and (after `makeModel`) the view model. Listeners
/// never start: the configuration's `autoStart` is off. The fakes come from the base.
class InboxFixture : public ::testing::Test, protected FakeDesktopServices {
protected:
    InboxFixture() { folders.pointXDGFoldersHere(); }

    ~InboxFixture() override {
        model.reset();
        // Let detached work that resumes on the loop finish before the folders go.
        processEventsFor(std::chrono::milliseconds(20));
    }

    /// Builds the view model and waits for its start-up load.
    InboxViewModel& makeModel() {
        makeModelBeforeItsLoad();
        // The start-up sequence queues a refresh of its own: the second call waits for a refresh
        // begun after it, so none is left running when the test goes on.
        await(model->refresh());
        await(model->refresh());
        return *model;
    }

    /// Builds the view model with its start-up sequence queued, not run: nothing is loaded yet.
    InboxViewModel& makeModelBeforeItsLoad() {
        ServerConfiguration configuration;
        configuration.autoStart = false;
        auto backend = std::make_unique<InboxBackend>(configuration, folders.path() / "store");
        model =
            std::make_unique<InboxViewModel>(std::move(backend), defaults, desktopServices(), installedApp);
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

    /// An in-memory record (not in the store) for tests that set `mailboxes` themselves.
    static MessagePtr record(const std::string& folder, const std::string& subject, double receivedAt,
                             bool isRead = false, std::vector<std::string> tags = {},
                             std::function<void(EmailMessage&)> adjust = {}) {
        auto message = std::make_shared<EmailMessage>();
        message->id = UUID::random();
        message->folder = folder;
        message->subject = subject;
        message->receivedAt = Date{receivedAt};
        message->envelopeFrom = "sender@example.com";
        message->isRead = isRead;
        message->setTags(std::move(tags));
        if (adjust)
            adjust(*message);
        return message;
    }

    /// The store's current record of `message`.
    MessagePtr stored(const MessagePtr& message) { return storage().message(message->id); }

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
    bool installedApp = false;
    std::unique_ptr<InboxViewModel> model;
};

/// Holds every task posted to the main thread (resumed coroutines, arrivals) until the test runs it,
/// so a test can order what would otherwise race. Puts the Qt dispatcher back when it ends.
class HeldMainThread {
public:
    HeldMainThread() {
        MainThread::shared().setDispatcher([this](std::function<void()>& task) {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            return true;
        });
    }
    ~HeldMainThread() {
        QtMainThreadDispatcher::install();
        for (auto& task : takeAll())
            task();
    }
    HeldMainThread(const HeldMainThread&) = delete;
    HeldMainThread& operator=(const HeldMainThread&) = delete;

    /// Waits (without running anything) until `count` tasks are held.
    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(mutex_);
                if (tasks_.size() >= count)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    /// How many tasks are held now.
    std::size_t heldCount() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }
    /// Runs the held task at `index` (in posting order) and forgets it.
    void run(std::size_t index) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            task = std::move(tasks_.at(index));
            tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(index));
        }
        task();
    }
    std::vector<std::function<void()>> takeAll() {
        std::lock_guard lock(mutex_);
        return std::exchange(tasks_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
};

} // namespace postlark::testing
