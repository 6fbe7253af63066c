// InstallLocationNoticeViewTest.cpp - the install-location notice, offscreen, with a scripted relocator.
#include "shell/InstallLocationNoticeView.hpp"

#include "support/TamberTestSupport.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using Status = AppInstallLocation::Status;

/// A relocator whose moves wait until the test answers them.
class ScriptedRelocator : public RelocationService {
public:
    // movable feeds canRelocate, moves counts relocate calls, and pending holds the unanswered
    // callback.
    bool movable = true;
    int moves = 0;
    std::function<void(const Result&)> pending;
    std::vector<fs::path> relaunched;

    bool canRelocate() override { return movable; }
    std::optional<fs::path> destinationFolder() override { return fs::path("/home/u/Applications"); }
    // The callback is stored and not called, so the notice stays in its moving state until the
    // test calls answer.
    void relocate(QObject*, std::function<void(const Result&)> done) override {
        ++moves;
        pending = std::move(done);
    }
    void relaunch(const fs::path& target) override { relaunched.push_back(target); }

    // pending is cleared before the callback runs, so a callback that starts a new move can store
    // a fresh one.
    void answer(const Result& result) { std::exchange(pending, nullptr)(result); }
};

// Finds a push button by its visible text; returns nullptr if no button has that text.
QPushButton* button(QWidget& dialog, const QString& text) {
    for (auto* candidate : dialog.findChildren<QPushButton*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

/// The texts of the content group's rows, top to bottom.
std::vector<std::string> rows(QWidget& dialog) {
    std::vector<std::string> texts;
    auto* group = dialog.findChild<QGroupBox*>(QStringLiteral("contentGroup"));
    for (auto* label : group->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.push_back(label->text().toStdString());
    return texts;
}

const std::vector<std::string> automaticRows = {
    "Postlark moves itself to ~/Applications and reopens from there",
    "The launcher finds it there from then on"};
const std::vector<std::string> manualRows = {"Quit Postlark",
                                             "Move Postlark into ~/Applications in the file manager",
                                             "Open it from ~/Applications from now on"};
// The copy-failure description the relocator reports, in the form "Couldn't copy Postlark to
// <folder>: <reason>".
const std::string failureText = "Couldn't copy Postlark to /home/u/Applications: No space left on device";

enum class State { offer, moving, failed };

struct StateCase {
    std::string name;
    State state;
    bool movable;
    std::vector<std::string> rows;
    bool controlsEnabled;
    bool escapeCloses;
    /// Moves started by Return pressed on the focused "Run From Here".
    int movesAfterReturn;
};

void PrintTo(const StateCase& row, std::ostream* out) {
    *out << row.name;
}

// A failure shows the error text first, then the manual steps, even when the relocator could move.
std::vector<std::string> failureRows() {
    std::vector<std::string> texts{failureText};
    texts.insert(texts.end(), manualRows.begin(), manualRows.end());
    return texts;
}

class InstallLocationNoticeStateTest : public ::testing::TestWithParam<StateCase> {
protected:
    /// A shown notice brought into the row's state.
    std::unique_ptr<InstallLocationNoticeView> make() {
        relocator_.movable = GetParam().movable;
        auto dialog = std::make_unique<InstallLocationNoticeView>(Status::unmoved, relocator_, [] {});
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        if (GetParam().state != State::offer) {
            // movable is forced true just for the click that starts the move, then set back so the
            // view afterwards reads the row's value.
            relocator_.movable = true;
            button(*dialog, "Move and Reopen")->click();
            relocator_.movable = GetParam().movable;
        }
        if (GetParam().state == State::failed)
            relocator_.answer(RelocationError(RelocationError::Kind::copyFailed, failureText));
        return dialog;
    }
    ScriptedRelocator relocator_;
};

TEST_P(InstallLocationNoticeStateTest, ContentControlsAndKeys) {
    const StateCase& row = GetParam();
    {
        auto dialog = make();
        EXPECT_EQ(rows(*dialog), row.rows);
        EXPECT_EQ(button(*dialog, "Move and Reopen")->isVisible(), row.movable);
        // The checkbox and both buttons share one enabled state per row: all enabled, except all
        // disabled while moving.
        for (QWidget* control : {static_cast<QWidget*>(dialog->findChild<QCheckBox*>()),
                                 static_cast<QWidget*>(button(*dialog, "Run From Here")),
                                 static_cast<QWidget*>(button(*dialog, "Move and Reopen"))})
            EXPECT_EQ(control->isEnabled(), row.controlsEnabled) << control->accessibleName().toStdString();
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_EQ(dialog->isVisible(), !row.escapeCloses) << "Escape";
        // close() stands in for the title-bar button. While moving, neither it nor Escape hides
        // the notice.
        dialog->close();
        EXPECT_EQ(dialog->isVisible(), !row.escapeCloses) << "title-bar close";
    }
    {
        auto dialog = make();
        const int before = relocator_.moves;
        QWidget* runFromHere = button(*dialog, "Run From Here");
        // A disabled button cannot take focus, so in the moving row the key goes to whatever has
        // focus, or to the dialog.
        if (runFromHere->isEnabled())
            runFromHere->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get(),
                        Qt::Key_Return);
        // In movable rows, Return with "Run From Here" focused still starts exactly one move, and
        // in manual rows none.
        EXPECT_EQ(relocator_.moves - before, row.movesAfterReturn) << "Return";
        EXPECT_TRUE(dialog->isVisible()) << "Return never closes the notice";
        // After a failure, starting a new move brings back the automatic rows.
        if (row.movesAfterReturn > 0) {
            EXPECT_EQ(rows(*dialog), automaticRows) << "a new move clears the failure";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, InstallLocationNoticeStateTest,
    ::testing::Values(StateCase{"OfferMovable", State::offer, true, automaticRows, true, true, 1},
                      StateCase{"OfferManual", State::offer, false, manualRows, true, true, 0},
                      StateCase{"Moving", State::moving, true, automaticRows, false, false, 0},
                      StateCase{"FailedMovable", State::failed, true, failureRows(), true, true, 1},
                      StateCase{"FailedManual", State::failed, false, failureRows(), true, true, 0}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

// With the box ticked, the suppress callback runs once, while the notice is still visible.
// Unticked, it never runs. Either way the notice closes as rejected.
TEST(InstallLocationNoticeTest, SuppressesOnlyWhenRunningFromHereWithTheBoxTicked) {
    for (bool ticked : {false, true}) {
        SCOPED_TRACE(ticked ? "ticked" : "unticked");
        ScriptedRelocator relocator;
        std::vector<bool> visibleWhenSuppressed;
        InstallLocationNoticeView* shown = nullptr;
        InstallLocationNoticeView dialog(Status::diskImage, relocator,
                                         [&] { visibleWhenSuppressed.push_back(shown->isVisible()); });
        // shown is set after construction; the callback reads it only when the button is clicked.
        shown = &dialog;
        dialog.show();
        dialog.findChild<QCheckBox*>()->setChecked(ticked);
        button(dialog, "Run From Here")->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(visibleWhenSuppressed, ticked ? std::vector<bool>{true} : std::vector<bool>{})
            << "once, before the notice closes";
    }
}

TEST(InstallLocationNoticeTest, ASuccessfulMoveClosesAndReopensWithoutSuppressing) {
    ScriptedRelocator relocator;
    int suppressed = 0;
    InstallLocationNoticeView dialog(Status::unmoved, relocator, [&] { ++suppressed; });
    dialog.show();
    dialog.findChild<QCheckBox*>()->setChecked(true);
    button(dialog, "Move and Reopen")->click();
    // Nothing is relaunched until the relocator answers.
    EXPECT_TRUE(relocator.relaunched.empty());
    relocator.answer(fs::path("/home/u/Applications/Postlark.AppImage"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(relocator.relaunched, std::vector<fs::path>{"/home/u/Applications/Postlark.AppImage"});
    // A successful move reopens the program and accepts the notice, and does not suppress it even
    // though the box was ticked.
    EXPECT_EQ(suppressed, 0);
}

TEST(InstallLocationNoticeTest, DescriptionFollowsTheStatusAndShowsAsPlainText) {
    ScriptedRelocator relocator;
    // installed and unmoved share one description, and only diskImage has its own.
    EXPECT_EQ(InstallLocationNoticeView::description(Status::installed),
              InstallLocationNoticeView::description(Status::unmoved));
    EXPECT_NE(InstallLocationNoticeView::description(Status::diskImage),
              InstallLocationNoticeView::description(Status::unmoved));
    InstallLocationNoticeView dialog(Status::unmoved, relocator, [] {});
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog.width(), 440);
    // Every label uses plain text, so paths and error messages show literally and are never read
    // as markup.
    for (auto* label : dialog.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

TEST(InstallLocationNoticeTest, TheButtonsStandApart) {
    ScriptedRelocator relocator;
    relocator.movable = true;
    InstallLocationNoticeView dialog(Status::unmoved, relocator, [] {});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QRect run = button(dialog, "Run From Here")->geometry();
    const QRect move = button(dialog, "Move and Reopen")->geometry();
    // QRect::right() is left + width − 1, hence the extra −1. For example, run.right() = 200 and
    // move.left() = 207 give 207 − 200 − 1 = 6 pixels of gap.
    EXPECT_GE(move.left() - run.right() - 1, 6);
    // Saves an image of the laid-out notice under the name "install-notice".
    testing::saveScreenshot(dialog, QStringLiteral("install-notice"));
}

} // namespace
} // namespace postlark
