// DesktopClipboard.cpp - the desktop's clipboard through Qt.
#include "desktop/DesktopClipboard.hpp"

#include "text/UTF8.hpp"
#include "widgets/QStringFromUTF8.hpp"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

namespace postlark {
namespace {

/// Valid UTF-8, kept as bytes: the clipboard serves text/plain from them as they are, and an
/// in-process reader's `text()` decodes them.
class PreparedBytes final : public Clipboard::PreparedText {
public:
    explicit PreparedBytes(QByteArray value) : bytes(std::move(value)) {}
    QByteArray bytes;
};

} // namespace

void DesktopClipboard::clear() {
    QGuiApplication::clipboard()->clear();
}

void DesktopClipboard::setText(const std::string& text) {
    QGuiApplication::clipboard()->setText(qStringFromUTF8(text));
}

void DesktopClipboard::setSecretText(const std::string& text) {
    auto* data = new QMimeData;
    data->setText(qStringFromUTF8(text));
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(data);
}

std::unique_ptr<Clipboard::PreparedText> DesktopClipboard::prepareText(std::string text) const {
    // Well-formed text (a repaired source) is already what the clipboard serves, but for a leading
    // byte order mark, which Qt's decoding drops: no round trip through UTF-16 for tens of megabytes.
    if (UTF8::isValid(text)) {
        std::string_view bytes = text;
        if (bytes.starts_with("\xEF\xBB\xBF"))
            bytes.remove_prefix(3);
        return std::make_unique<PreparedBytes>(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    return std::make_unique<PreparedBytes>(qStringFromUTF8(text).toUtf8());
}

void DesktopClipboard::setPreparedText(std::unique_ptr<PreparedText> text) {
    const auto* prepared = dynamic_cast<const PreparedBytes*>(text.get());
    if (!prepared)
        return;
    auto* data = new QMimeData;
    // Shares the bytes; QMimeData::setText would store a QString and convert it on every paste.
    data->setData(QStringLiteral("text/plain"), prepared->bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace postlark
