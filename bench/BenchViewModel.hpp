// BenchViewModel.hpp - the view model the window and inbox benchmarks drive, with fake desktop services.
#pragma once

#include "inbox/InboxBackend.hpp"
#include "inbox/InboxViewModel.hpp"
#include "model/ServerConfiguration.hpp"
#include "platform/UserDefaults.hpp"
#include "support/FakeDesktopServices.hpp"
#include "support/TemporaryDirectory.hpp"

#include <qcoro/qcorotask.h>

#include <filesystem>
#include <memory>

namespace postlark::bench {

/// A fresh folder under the system's temporary folder, removed with everything in it at the end, with
/// the XDG folders pointed inside so nothing a benchmark starts touches the user's own.
struct BenchFolders : testing::TemporaryDirectory {
    BenchFolders() { pointXDGFoldersHere(); }
    /// Where the benchmark's store lives unless it is given one.
    std::filesystem::path store() const { return path() / "store"; }
};

/// A configuration whose listeners stay stopped until a benchmark starts them.
inline ServerConfiguration stoppedListeners() {
    ServerConfiguration configuration;
    configuration.autoStart = false;
    return configuration;
}

/// Owns the user defaults (`defaults.json` in `folder`), the fake desktop services and a view model on
/// the store at `storeRoot`, or on a backend built already. Build it on the main thread after the
/// application object; the folders must outlive it.
struct BenchViewModel : testing::FakeDesktopServices {
    BenchViewModel(const std::filesystem::path& folder, const std::filesystem::path& storeRoot,
                   const ServerConfiguration& configuration = stoppedListeners(), bool installedApp = false)
        : BenchViewModel(folder, std::make_unique<InboxBackend>(configuration, storeRoot), installedApp) {}
    BenchViewModel(const std::filesystem::path& folder, std::unique_ptr<InboxBackend> backend,
                   bool installedApp = false)
        : defaults(folder / "defaults.json"),
          model(std::move(backend), defaults, desktopServices(), installedApp) {}

    UserDefaults defaults;
    /// Declared last: it holds references to everything above.
    InboxViewModel model;

    /// Waits until the start-up load is done: the start-up sequence queues a refresh of its own, and
    /// the second call waits for a refresh begun after it.
    void waitForStartUpLoad() {
        QCoro::waitFor(model.refresh());
        QCoro::waitFor(model.refresh());
    }
};

} // namespace postlark::bench
