// SettingsNavigatorTest.cpp - the selected settings tab, its change signal and the About action.
#include "shell/SettingsNavigator.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace postlark {
namespace {

using Tab = SettingsNavigator::Tab;

// One openAbout call: the tab selected beforehand, whether an open action is installed, and how
// many change signals and action calls are expected.
struct OpenAboutCase {
    std::string name;
    Tab before;
    bool hasOpenAction;
    int expectedNotifications;
    int expectedOpens;
};

void PrintTo(const OpenAboutCase& row, std::ostream* out) {
    *out << row.name;
}

class SettingsNavigatorOpenAbout : public ::testing::TestWithParam<OpenAboutCase> {};

// The spy is attached after setup, so it counts only signals from openAbout itself.
TEST_P(SettingsNavigatorOpenAbout, SelectsAboutAndOpensOnce) {
    const OpenAboutCase& row = GetParam();
    SettingsNavigator navigator;
    navigator.setSelection(row.before);
    int opens = 0;
    if (row.hasOpenAction)
        navigator.setOpenAction([&opens] { ++opens; });
    QSignalSpy changes(&navigator, &SettingsNavigator::selectionChanged);

    navigator.openAbout();

    EXPECT_EQ(navigator.selection(), Tab::about);
    EXPECT_EQ(changes.count(), row.expectedNotifications);
    EXPECT_EQ(opens, row.expectedOpens);
}

// In every row openAbout ends on the About tab; the signal fires only when the tab actually
// changes, and the open action runs once whenever one is installed, even when About was already
// selected.
INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsNavigatorOpenAbout,
    ::testing::Values(OpenAboutCase{"NoActionYetStillSelects", Tab::general, false, 1, 0},
                      OpenAboutCase{"AlreadyOnAboutNotifiesNobodyButOpens", Tab::about, true, 0, 1},
                      OpenAboutCase{"FromAnotherTabSwitchesAndOpens", Tab::apps, true, 1, 1}),
    [](const auto& info) { return info.param.name; });

// A new navigator selects General and has no open action; of the four setSelection calls, only the
// two that change the tab, to Apps and then to About, emit.
TEST(SettingsNavigator, StartsOnGeneralAndNotifiesOnlyRealChanges) {
    SettingsNavigator navigator;
    EXPECT_EQ(navigator.selection(), Tab::general);
    EXPECT_FALSE(navigator.openAction());
    QSignalSpy changes(&navigator, &SettingsNavigator::selectionChanged);
    navigator.setSelection(Tab::general);
    navigator.setSelection(Tab::apps);
    navigator.setSelection(Tab::apps);
    navigator.setSelection(Tab::about);
    EXPECT_EQ(changes.count(), 2);
}

// setOpenAction replaces the stored action instead of adding to it, and leaves the selection
// alone, so openAbout runs only the second action.
TEST(SettingsNavigator, ALaterOpenActionReplacesTheFirstAndKeepsTheSelection) {
    SettingsNavigator navigator;
    navigator.setSelection(Tab::apps);
    std::string opened;
    navigator.setOpenAction([&opened] { opened += "first"; });
    navigator.setOpenAction([&opened] { opened += "second"; });
    EXPECT_EQ(navigator.selection(), Tab::apps);
    navigator.openAbout();
    EXPECT_EQ(opened, "second");
}

} // namespace
} // namespace postlark
