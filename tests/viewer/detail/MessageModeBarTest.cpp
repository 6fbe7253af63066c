// MessageModeBarTest.cpp - the mode bar's arrangement and its binding to the view mode.
#include "viewer/detail/MessageModeBar.hpp"

#include "inbox/InboxFixture.hpp"
#include "support/AccessibleActions.hpp"
#include "viewer/html/HTMLViewportPicker.hpp"
#include "viewer/detail/ModeBarLayout.hpp"
#include "viewer/detail/SaveMenuButton.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolButton>

namespace postlark {
namespace {

// A fresh model and a mode bar bound to it. The bar stays hidden until a test shows it.
class MessageModeBarTest : public testing::InboxFixture {
protected:
    void SetUp() override {
        makeModel();
        bar = std::make_unique<MessageModeBar>(*model);
    }
    std::unique_ptr<MessageModeBar> bar;
};

// In both modes the bar fits one row at 900 pixels, with the Save menu's right edge at 899 (width
// minus one) on the mode buttons' row. At 300 pixels it wraps to a later row, still right-aligned,
// and heightForWidth grows.
TEST_F(MessageModeBarTest, OneRowWhenWideTwoWhenNarrow) {
    for (MessageViewMode mode : {MessageViewMode::html, MessageViewMode::raw}) {
        SCOPED_TRACE(std::string(rawValue(mode)));
        model->setViewMode(mode);
        // Sizing with heightForWidth gives the bar the height its layout asks for at that width.
        bar->resize(900, bar->heightForWidth(900));
        bar->show();
        QApplication::processEvents();
        const int rowTop = bar->modeButton(MessageViewMode::html)->mapTo(bar.get(), QPoint()).y();
        EXPECT_TRUE(bar->barLayout()->fitsOneRow(900));
        EXPECT_EQ(bar->saveMenu()->geometry().right(), 899) << "the Save menu ends the row";
        // Within 20 pixels of the HTML button's top counts as the same row.
        EXPECT_LT(bar->saveMenu()->y(), rowTop + 20);
        EXPECT_EQ(bar->viewportPicker()->isVisible(), mode == MessageViewMode::html);

        bar->resize(300, bar->heightForWidth(300));
        QApplication::processEvents();
        EXPECT_FALSE(bar->barLayout()->fitsOneRow(300));
        // A Save menu top below the HTML button's height means the menu moved to a later row.
        EXPECT_GT(bar->saveMenu()->y(), bar->modeButton(MessageViewMode::html)->height());
        EXPECT_EQ(bar->saveMenu()->geometry().right(), 299);
        EXPECT_GT(bar->heightForWidth(300), bar->heightForWidth(900));
    }
}

// Clicking a mode button sets the model's mode. Setting the model's mode checks the matching
// button and unchecks the old one. Titles follow allMessageViewModes order.
TEST_F(MessageModeBarTest, PickerAndViewModeFollowEachOther) {
    bar->modeButton(MessageViewMode::raw)->click();
    EXPECT_EQ(model->viewMode(), MessageViewMode::raw);
    model->setViewMode(MessageViewMode::checks);
    EXPECT_TRUE(bar->modeButton(MessageViewMode::checks)->isChecked());
    EXPECT_FALSE(bar->modeButton(MessageViewMode::raw)->isChecked());
    QStringList titles;
    for (MessageViewMode mode : allMessageViewModes)
        titles.append(bar->modeButton(mode)->text());
    EXPECT_EQ(titles, (QStringList{"HTML", "Text", "Headers", "Raw", "Checks"}));
}

TEST_F(MessageModeBarTest, SaveMenuListsFourFormatsAndWidthChoicesAreReported) {
    QStringList items;
    for (QAction* action : bar->saveMenu()->menu()->actions())
        items.append(action->text() + u' ' + action->property("symbolName").toString());
    EXPECT_EQ(items, (QStringList{"HTML angle.brackets", "Text doc.plaintext",
                                  "Headers list.bullet.rectangle", "Raw envelope"}));
    std::vector<HTMLViewportMode> chosen;
    QObject::connect(bar.get(), &MessageModeBar::viewportChosen,
                     [&](HTMLViewportMode m) { chosen.push_back(m); });
    bar->viewportPicker()->button(HTMLViewportMode::mobile)->click();
    // The second click on the already checked mobile button must not emit viewportChosen.
    bar->viewportPicker()->button(HTMLViewportMode::mobile)->click();
    // Choosing the chosen width again changes nothing, so nothing is reported.
    EXPECT_EQ(chosen, (std::vector{HTMLViewportMode::mobile}));
    EXPECT_TRUE(bar->viewportPicker()->button(HTMLViewportMode::mobile)->isChecked());
}

// Activation through the accessibility interface switches each mode and leaves exactly that mode's
// button checked. The tablet width button can be activated in HTML mode only.
TEST_F(MessageModeBarTest, AssistiveTechnologySwitchesModesAndWidths) {
    bar->show();
    std::vector<HTMLViewportMode> chosen;
    QObject::connect(bar.get(), &MessageModeBar::viewportChosen,
                     [&](HTMLViewportMode m) { chosen.push_back(m); });
    // From the last mode round to the first, so every button switches away from another.
    for (MessageViewMode mode : {MessageViewMode::checks, MessageViewMode::raw, MessageViewMode::headers,
                                 MessageViewMode::text, MessageViewMode::html}) {
        SCOPED_TRACE(std::string(rawValue(mode)));
        ASSERT_TRUE(testing::activateAccessibly(bar->modeButton(mode)));
        EXPECT_EQ(model->viewMode(), mode);
        for (MessageViewMode other : allMessageViewModes)
            EXPECT_EQ(bar->modeButton(other)->isChecked(), other == mode);
        // The width picker is there in HTML mode only; hidden, it cannot be activated either.
        QToolButton* tablet = bar->viewportPicker()->button(HTMLViewportMode::tablet);
        const bool html = mode == MessageViewMode::html;
        EXPECT_EQ(bar->viewportPicker()->isVisible(), html);
        // Outside HTML mode the hidden picker's tablet button reports itself disabled to
        // accessibility.
        EXPECT_EQ(bool(QAccessible::queryAccessibleInterface(tablet)->state().disabled), !html);
        EXPECT_EQ(testing::activateAccessibly(tablet), html);
        testing::forceAccessibleActions(tablet);
        // Even after forceAccessibleActions, chosen holds tablet only once HTML mode is reached,
        // and only once. The forced repeat on the already chosen width reports nothing.
        EXPECT_EQ(chosen, html ? std::vector{HTMLViewportMode::tablet} : std::vector<HTMLViewportMode>{});
        EXPECT_EQ(tablet->isChecked(), html);
    }
}

} // namespace
} // namespace postlark
