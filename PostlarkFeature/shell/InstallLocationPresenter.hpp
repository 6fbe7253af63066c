// InstallLocationPresenter.hpp - the install-location notice as the main window asks for it.
#pragma once

#include "shell/AppRelocator.hpp"
#include "shell/ProgramLauncher.hpp"
#include "shell/RelaunchHost.hpp"
#include "window/InstallLocationReminder.hpp"

namespace postlark {

class InboxViewModel;

/// Answers the main window's install check from `AppInstallLocation::status()` and opens the notice
/// over it; a move goes through one `AppRelocator` on the real file system, which stops and restarts
/// the listeners through the view model and quits the application once the moved copy has started.
///
/// Main thread only. Owned by the application for the life of its windows; `model` must outlive it.
class InstallLocationPresenter final : public InstallLocationReminder, private RelaunchHost {
public:
    explicit InstallLocationPresenter(InboxViewModel& model);

    bool isInstalled() override;
    void showNotice(QWidget* window, std::function<void()> onSuppress,
                    std::function<void()> onClosed) override;

private:
    void stopListeners(std::function<void(bool wereRunning)> stopped) override;
    void startListeners() override;
    void quit() override;

    InboxViewModel& model_;
    ProgramLauncher launcher_;
    AppRelocator relocator_;
};

} // namespace postlark
