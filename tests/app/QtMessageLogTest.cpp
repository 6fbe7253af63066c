// QtMessageLogTest.cpp - Qt's own messages come out as prefixed log lines on standard error.
#include "app/QtMessageLog.hpp"

#include <QLoggingCategory>
#include <QtDebug>
#include <gtest/gtest.h>

#include <string>

namespace postlark {
namespace {

// The category name "js" shows up in the expected text as a "js: " lead on the first line only.
// The uncategorised qWarning below gets no such lead.
Q_LOGGING_CATEGORY(webPage, "js")

TEST(QtMessageLogTest, EveryLineOfAQtMessageIsAPrefixedLineOnStandardError) {
    // install() hands back the handler it replaced. It is put back before the assertions so a
    // failing expectation, or a later test, does not print through the prefixing handler.
    const QtMessageHandler previous = QtMessageLog::install();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    qWarning("QStandardPaths: XDG_RUNTIME_DIR not set");
    // The embedded newline splits this message into two output lines, and each line gets its own
    // "[Postlark] " prefix.
    qCWarning(webPage) << "Uncaught TypeError:\nat line 3";
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string output = ::testing::internal::GetCapturedStdout();
    qInstallMessageHandler(previous);
    // No part of a Qt message may leak to standard output; all of it goes to standard error.
    EXPECT_EQ(output, "");
    EXPECT_EQ(errors, "[Postlark] QStandardPaths: XDG_RUNTIME_DIR not set\n"
                      "[Postlark] js: Uncaught TypeError:\n"
                      "[Postlark] at line 3\n");
}

} // namespace
} // namespace postlark
