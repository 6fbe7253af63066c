// WindowFixture.hpp - the main window around a real view model on a temporary store, with fake services.
#pragma once

#include "inbox/InboxFixture.hpp"
#include "inbox/ListenerControl.hpp"
#include "model/EmailMessage.hpp"
#include "window/InstallLocationReminder.hpp"
#include "window/MainWindow.hpp"

#include <QApplication>

#include <functional>
#include <memory>
#include <string>

namespace postlark::testing {

/// An install-location check whose answer the test sets; it records each notice it was asked to open
/// and keeps the notice's callbacks so the test can play the user.
class FakeInstallLocationReminder final : public InstallLocationReminder {
public:
    bool isInstalled() override { return installed; }
    void showNotice(QWidget*, std::function<void()> suppress, std::function<void()> closed) override {
        ++noticesShown;
        onSuppress = std::move(suppress);
        onClosed = std::move(closed);
    }

    bool installed = true;
    int noticesShown = 0;
    std::function<void()> onSuppress;
    std::function<void()> onClosed;
};

/// A main window that counts the selected-message loads it starts instead of starting them.
class LoadCountingMainWindow final : public MainWindow {
public:
    using MainWindow::MainWindow;
    int loads = 0;

protected:
    void startSelectedMessageLoad() override { ++loads; }
};

class WindowFixture : public InboxFixture {
protected:
    ~WindowFixture() override { window.reset(); }

    /// Builds the view model (if not built yet) and the window, not shown.
    LoadCountingMainWindow& makeWindow() {
        if (!model) {
            makeModel();
            // The queued start-up syncs the listener state by itself; its sync must be over before a
            // test sets that state. Listener operations take turns in request order, so once a sync
            // asked for after the start-up began has run, the start-up's own has too.
            QApplication::processEvents();
            await(model->listener().syncServerState());
        }
        window = std::make_unique<LoadCountingMainWindow>(
            *model, MainWindow::Services{clipboard, defaults, [this] { ++settingsOpened; }, &reminder, {}});
        return *window;
    }

    /// Lets queued rebuilds run.
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    /// A loaded-message record in `folder`.
    static MessagePtr message(const std::string& folder, const std::string& subject) {
        auto record = std::make_shared<EmailMessage>();
        record->id = UUID::random();
        record->folder = folder;
        record->subject = subject;
        record->envelopeFrom = "sender@example.com";
        return record;
    }

    FakeInstallLocationReminder reminder;
    int settingsOpened = 0;
    std::unique_ptr<LoadCountingMainWindow> window;
};

} // namespace postlark::testing
