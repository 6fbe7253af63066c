// DesktopClipboardTest.cpp - plain and secret texts on the application's clipboard.
#include "desktop/DesktopClipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace postlark {
namespace {

// Checks that setSecretText puts the UTF-8 text on the clipboard together with the
// password-manager hint format holding "secret". It also checks that a later setText replaces the
// whole mime data, so the hint is no longer there.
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
    // Clears the clipboard so the secret does not stay on it after the test.
    clipboard.clear();
}

// Each row's expected text is whatever setText itself puts on the clipboard. Rows with invalid
// bytes, byte order marks, an embedded NUL and the empty string therefore need no hand-written
// decoding; the prepared path only has to match setText.
TEST(DesktopClipboard, TextPreparedOnAnotherThreadReadsAsSetTextWouldPutIt) {
    struct Row {
        const char* name;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"plain", "From: a@example.com\r\n\r\nbody\r\n"},
        {"invalid bytes", "caf\xE9 \xFF\xFE na\xC3"},
        {"multi-byte", "\xE2\x82\xAC \xF0\x9F\x93\xA7"},
        {"byte order mark", "\xEF\xBB\xBFSubject: bom\r\n"},
        {"byte order mark inside", "a\xEF\xBB\xBF"},
        {"embedded NUL", std::string("a\0b", 3)},
        {"empty", ""},
    };
    DesktopClipboard clipboard;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clipboard.setText(row.text);
        const QString expected = QGuiApplication::clipboard()->text();

        // std::launch::async runs prepareText on a separate thread, and get() waits for its
        // result. Only the preparation leaves the main thread; setPreparedText still runs here.
        auto prepared = std::async(std::launch::async, [&] { return clipboard.prepareText(row.text); }).get();
        // With the clipboard cleared first, the checks below can only pass if setPreparedText puts
        // the text back.
        clipboard.clear();
        clipboard.setPreparedText(std::move(prepared));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
        // Besides the QString form, the raw text/plain bytes must equal the UTF-8 encoding of the
        // expected text.
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")),
                  expected.toUtf8());
    }
}

// A prepared text that came from another Clipboard subclass must change nothing, so "kept" stays
// on the clipboard.
TEST(DesktopClipboard, ATextPreparedByAnotherClipboardIsIgnored) {
    // Overrides only clear and setText, so the prepareText called on it is the one inherited from
    // Clipboard.
    class OtherClipboard final : public Clipboard {
    public:
        void clear() override {}
        void setText(const std::string&) override {}
    };
    DesktopClipboard clipboard;
    clipboard.setText("kept");
    clipboard.setPreparedText(OtherClipboard().prepareText("foreign"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    clipboard.clear();
}

} // namespace
} // namespace postlark
