// PostlarkChangelog.hpp - the program's What's New window and the launch check that opens it.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tamber {
class ChangelogWindowPresenter;
class KeyValueStore;
} // namespace tamber

namespace postlark {

/// Connects the program to the maker's changelog component: one presenter for the process, named
/// "Postlark" and fed from "/postlark/changelog.json" on the maker's update server, and the launch
/// check that opens its window once after an update. The window never keeps the program running:
/// closing the last main window still quits.
///
/// Threading: main thread (the first `presenter()` call is safe from any thread). Ownership: the
/// presenter and its window live until the process ends. Errors: none.
struct PostlarkChangelog {
    using PresenterAccess = std::function<tamber::ChangelogWindowPresenter&()>;

    static QUrl feedURL();
    /// The process's presenter, made on first access.
    static tamber::ChangelogWindowPresenter& presenter();
    /// The version this program was built with; none when the build has none.
    static std::optional<QString> buildVersion();

    /// The launch check with the build's version and the standard user defaults.
    static void showWhatsNewIfUpdated();
    /// Without a version nothing is recorded or shown and `presenter` is not called; otherwise the
    /// presenter records `version` in `store` and opens the window when another one was recorded.
    static void showWhatsNewIfUpdated(const std::optional<QString>& version, tamber::KeyValueStore& store,
                                      const PresenterAccess& presenter);
    /// The "What's New…" menu command: opens the window or brings it forward.
    static void showWhatsNew();
};

} // namespace postlark
