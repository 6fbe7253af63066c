// DesktopSavePanelTest.cpp - the save dialog's settings and its answers, without a nested event loop.
#include "desktop/DesktopSavePanel.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace postlark {
namespace {

// Scans the visible top-level widgets for a QFileDialog and returns null if none is showing. The
// callers turn a null into a failed assertion.
QFileDialog* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// The same panel answers a reject and then an accept. Each ask must call the callback exactly
// once: with nullopt on reject, and with the start folder joined to the suggested name on accept.
TEST(DesktopSavePanelTest, AsksWindowModallyAndAnswersOnce) {
    QWidget window;
    window.show();
    DesktopSavePanel panel(&window);
    SavePanel::Request request;
    request.suggestedName = "Report_raw.eml";
    request.startFolder = "/tmp";
    request.formats = {{"E-mail message", "message/rfc822", {"eml"}}};

    struct Case {
        bool accept;
        std::optional<std::filesystem::path> expected;
    };
    // Running both rows on one panel also shows that it can ask again after answering once.
    for (const Case& row :
         {Case{false, std::nullopt}, Case{true, std::filesystem::path("/tmp/Report_raw.eml")}}) {
        std::vector<std::optional<std::filesystem::path>> answers;
        panel.ask(request,
                  [&](std::optional<std::filesystem::path> destination) { answers.push_back(destination); });
        // open() returns at once: the answer comes later from the running loop.
        EXPECT_TRUE(answers.empty());
        QFileDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        // The filter is built from the format's label followed by its extension as "*.eml" in
        // parentheses. That same extension becomes the default suffix.
        EXPECT_EQ(dialog->nameFilters(), QStringList{"E-mail message (*.eml)"});
        EXPECT_EQ(dialog->defaultSuffix(), "eml");
        EXPECT_EQ(dialog->directory().absolutePath(), "/tmp");
        if (row.accept)
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        else
            dialog->reject();
        // The answer is delivered through the event loop, so this single round of processing must
        // produce exactly one call.
        QApplication::processEvents();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers.front(), row.expected);
    }
}

// The dialog must copy the parent window's palette colours and use the same style object, so a
// dark window gets a dark dialog.
TEST(DesktopSavePanelTest, DialogTakesTheLookOfTheWindowItOpensOver) {
    QWidget window;
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(48, 48, 48));
    dark.setColor(QPalette::WindowText, Qt::white);
    window.setPalette(dark);
    window.show();
    DesktopSavePanel panel(&window);
    SavePanel::Request request;
    request.suggestedName = "Report.html";
    request.formats = {{"HTML", "text/html", {"html"}}};
    panel.ask(request, [](std::optional<std::filesystem::path>) {});
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->palette().color(QPalette::Window), QColor(48, 48, 48));
    EXPECT_EQ(dialog->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(dialog->style(), window.style());
    // Rejecting and then processing events closes the dialog before the window and panel are
    // destroyed.
    dialog->reject();
    QApplication::processEvents();
}

} // namespace
} // namespace postlark
