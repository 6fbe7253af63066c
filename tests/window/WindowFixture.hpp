// WindowFixture.hpp - the main window around a real view model on a temporary store, with fake services.
#pragma once

#include "inbox/FocusedMessageLoader.hpp"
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

class WindowFixture : public InboxFixture {
protected:
    ~WindowFixture() override { window.reset(); }

    /// Builds the view model (if not built yet) and the window, not shown. The focused-message loads
    /// the window's focus changes start are counted in `loads`, not run.
    MainWindow& makeWindow() {
        if (!model) {
            makeModel();
            // The queued start-up syncs the listener state by itself; its sync must be over before a
            // test sets that state. Listener operations take turns in request order, so once a sync
            // asked for after the start-up began has run, the start-up's own has too.
            QApplication::processEvents();
            await(model->listener().syncServerState());
        }
        model->focusedMessageLoader().setStart([this] { ++loads; });
        window = std::make_unique<MainWindow>(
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
    int loads = 0;
    std::unique_ptr<MainWindow> window;
};

} // namespace postlark::testing
