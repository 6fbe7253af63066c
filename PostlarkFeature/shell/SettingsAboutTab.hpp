// SettingsAboutTab.hpp - the About tab: the program, its version, the update check, links, copyright.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>

class QLabel;
class QPushButton;

namespace postlark {

/// The icon, "Postlark", the version line, "Check for Updates…" and the About card with its
/// description, the maker's three pages and the copyright line, in the settings column (at most 520
/// wide, inset 28 at the sides and 24 above and below).
///
/// The update check is a seam: the button is disabled until the owner reports that checks can run
/// (`setCanCheckForUpdates`), as in a build without an update feed, and pressing it runs the
/// installed action, or nothing when there is none.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class SettingsAboutTab : public QWidget {
    Q_OBJECT

public:
    explicit SettingsAboutTab(QWidget* parent = nullptr);

    /// "Version " short " (" build ")", each missing value as an em dash, empty ones as they are.
    static QString versionLine(std::optional<std::string_view> shortVersion,
                               std::optional<std::string_view> build);
    /// The copyright line: the build's notice when the build defines one (even empty), else the
    /// maker's notice with `year`.
    static QString copyrightLine(std::optional<std::string_view> buildNotice, int year);

    void setCanCheckForUpdates(bool canCheck);
    void setCheckForUpdatesAction(std::function<void()> action);

    QPushButton* checkForUpdatesButton() const { return checkForUpdates_; }
    QLabel* versionLabel() const { return version_; }

private:
    QLabel* version_;
    QPushButton* checkForUpdates_;
    std::function<void()> checkAction_;
};

} // namespace postlark
