// DesktopClipboardTest.cpp - plain and secret texts on the application's clipboard.
#include "desktop/DesktopClipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace postlark {
namespace {

TEST(DesktopClipboard, SecretTextCarriesThePasswordManagerHintAndPlainTextDoesNot) {
    DesktopClipboard clipboard;
    clipboard.setSecretText("token-\xC3\xA9");
    const QMimeData* secret = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(secret, nullptr);
    EXPECT_EQ(secret->text(), QStringLiteral("token-é"));
    EXPECT_EQ(secret->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));

    clipboard.setText("plain");
    const QMimeData* plain = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(plain->text(), QStringLiteral("plain"));
    EXPECT_FALSE(plain->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));
    clipboard.clear();
}

} // namespace
} // namespace postlark
