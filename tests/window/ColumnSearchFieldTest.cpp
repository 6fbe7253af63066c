// ColumnSearchFieldTest.cpp - the search field mirrors its owner's text and takes focus once per request.
#include "window/ColumnSearchField.hpp"

#include <QApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace postlark {
namespace {

// Processes events for 20 ms in slices of at most 5 ms, so that queued work such as a deferred
// focus request has run before the test checks.
void runLoop() {
    QDeadlineTimer deadline(20);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class ColumnSearchFieldTest : public ::testing::Test {
protected:
    // The field starts with trigger 5, so the apply call with 5 below is no request; the other
    // line edit holds focus first, so any focus the field takes shows up.
    ColumnSearchFieldTest() {
        window.resize(300, 80);
        other = new QLineEdit(&window);
        field = new ColumnSearchField(5, &window);
        field->move(0, 40);
        field->apply(QString(), QStringLiteral("Search emails\u2026"), 5);
        window.show();
        // Widgets report focus only inside the active window, so without this every hasFocus()
        // check would be false.
        QApplication::setActiveWindow(&window);
        other->setFocus();
        runLoop();
    }

    QWidget window;
    QLineEdit* other = nullptr;
    ColumnSearchField* field = nullptr;
};

// Each trigger is compared with the one before: 5 → 5 does nothing, then 6 focuses, 6 again does
// nothing and 5 focuses, making two.
TEST_F(ColumnSearchFieldTest, EachChangeOfTheTriggerFocusesOnceAfterTheUpdate) {
    QSignalSpy focused(qApp, &QApplication::focusChanged);
    int focusTaken = 0;
    for (std::int64_t trigger : {5, 6, 6, 5}) {
        other->setFocus();
        runLoop();
        field->apply(QString(), QStringLiteral("Search emails\u2026"), trigger);
        // Focus is taken only after the event loop runs, never synchronously inside apply.
        EXPECT_FALSE(field->hasFocus()); // not within the update
        runLoop();
        focusTaken += field->hasFocus() ? 1 : 0;
    }
    EXPECT_EQ(focusTaken, 2);
}

TEST_F(ColumnSearchFieldTest, TypingWritesEachStateAndTheEchoLeavesTheFieldAlone) {
    // textEdited fires only for edits made through the field, not for text set in code, so the spy
    // counts what the field writes to its owner.
    QSignalSpy writes(field, &QLineEdit::textEdited);
    field->setFocus();
    QTest::keyClicks(field, "ab");
    ASSERT_EQ(writes.count(), 2);
    EXPECT_EQ(writes.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(writes.at(1).at(0).toString(), QStringLiteral("ab"));
    field->setCursorPosition(1);
    // Echoing back the field's own text must leave the cursor and undo history alone, while the
    // placeholder still updates.
    field->apply(QStringLiteral("ab"), QStringLiteral("Search in Inbox"), 5);
    EXPECT_EQ(field->cursorPosition(), 1);
    EXPECT_TRUE(field->isUndoAvailable());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Search in Inbox"));

    // The clear button writes the empty text.
    auto* clear = field->findChild<QToolButton*>();
    // findChild finds the line edit's clear button as a QToolButton child.
    ASSERT_NE(clear, nullptr);
    QTest::mouseClick(clear, Qt::LeftButton);
    ASSERT_EQ(writes.count(), 3);
    EXPECT_EQ(writes.at(2).at(0).toString(), QString());

    // A text set by the owner is shown, and is not written back.
    field->apply(QStringLiteral("x"), QStringLiteral("Search in Inbox"), 5);
    // Text the owner sets is shown, but the unchanged spy count shows it was never written back.
    EXPECT_EQ(field->text(), QStringLiteral("x"));
    field->apply(QString(), QStringLiteral("Search in Inbox"), 5);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(writes.count(), 3);
}

TEST_F(ColumnSearchFieldTest, RequestForAFieldOutOfItsWindowOrGoneDoesNothing) {
    // Trigger 7 differs from 5, so a focus request is queued; the field then leaves its window
    // before the loop runs, and it must not take focus.
    field->apply(QString(), QString(), 7);
    field->setParent(nullptr);
    runLoop();
    EXPECT_FALSE(field->hasFocus());
    // A field that requests focus and is deleted before the loop runs must leave nothing to fire
    // on it.
    auto* gone = new ColumnSearchField(1, &window);
    gone->apply(QString(), QString(), 2);
    delete gone;
    runLoop();
    // Once unparented, the window no longer owns the field, so the test deletes it.
    delete field;
}

} // namespace
} // namespace postlark
