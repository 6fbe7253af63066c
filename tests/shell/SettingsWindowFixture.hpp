// SettingsWindowFixture.hpp - a settings window on a fake model, fake clipboard and its own navigator.
#pragma once

#include "TamberApps/AppsCatalog.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/FakeSettingsModel.hpp"
#include "shell/SettingsNavigator.hpp"
#include "shell/SettingsWindow.hpp"
#include "support/FakeClipboard.hpp"
#include "support/TamberTestSupport.hpp"
#include "support/TemporaryDirectory.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace postlark::testing {

/// Builds the window on demand (`open`), shown and active, 600 wide. Stops the fake holds and
/// lets queued work finish before the window and the fakes go.
class SettingsWindowFixture : public ::testing::Test {
protected:
    ~SettingsWindowFixture() override {
        model.holdStops = false;
        while (model.releaseStops() > 0) {
        }
        window.reset();
        QCoreApplication::processEvents();
    }

    SettingsWindow& open() {
        window = std::make_unique<SettingsWindow>(
            SettingsWindow::Services{model, defaults, clipboard, navigator, catalog, pool.runner()});
        window->resize(SettingsWindow::idealWidth, 700);
        window->show();
        activate();
        return *window;
    }

    void activate() {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        processEventsUntil([this] { return window->isActiveWindow(); }, 1000);
        QCoreApplication::processEvents();
    }

    QLineEdit* field(SettingsWindow::Field which) const { return window->field(which); }

    /// Gives `which` the keyboard focus, as a click into it would.
    void focus(SettingsWindow::Field which) {
        field(which)->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
    }
    /// Focuses `which`, selects its text and types `text` over it.
    void type(SettingsWindow::Field which, const QString& text) {
        focus(which);
        field(which)->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field(which), Qt::Key_Backspace);
        else
            QTest::keyClicks(field(which), text);
    }
    void pressReturn(SettingsWindow::Field which) {
        QTest::keyClick(field(which), Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    TemporaryDirectory folders;
    UserDefaults defaults{folders.path() / "defaults.json"};
    FakeSettingsModel model;
    FakeClipboard clipboard;
    SettingsNavigator navigator;
    DeferredPool pool;
    tamber::AppsCatalog catalog{{pool.runner(), {}}};
    std::unique_ptr<SettingsWindow> window;
};

} // namespace postlark::testing
