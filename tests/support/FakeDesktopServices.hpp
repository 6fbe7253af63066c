// FakeDesktopServices.hpp - every desktop service the view model takes, as a fake.
#pragma once

#include "inbox/DesktopServices.hpp"
#include "support/FakeClipboard.hpp"
#include "support/FakeLauncherBadge.hpp"
#include "support/FakeNotifier.hpp"
#include "support/FakeSavePanel.hpp"
#include "support/FakeSoundPlayer.hpp"
#include "support/FakeWorkspace.hpp"

namespace postlark::testing {

/// The six fakes, kept together so a fixture that derives from this has them built before its own
/// members (a view model among them) and destroyed after them.
struct FakeDesktopServices {
    FakeNotifier notifier;
    FakeLauncherBadge badge;
    FakeSoundPlayer sound;
    FakeClipboard clipboard;
    FakeWorkspace workspace;
    FakeSavePanel savePanel;

    /// The services by reference, for the view model or the application.
    DesktopServices desktopServices() {
        return DesktopServices{notifier, badge, sound, clipboard, workspace, savePanel};
    }
};

} // namespace postlark::testing
