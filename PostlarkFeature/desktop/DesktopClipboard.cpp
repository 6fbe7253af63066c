// DesktopClipboard.cpp - the desktop's clipboard through Qt.
#include "desktop/DesktopClipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

namespace postlark {

void DesktopClipboard::clear() {
    QGuiApplication::clipboard()->clear();
}

void DesktopClipboard::setText(const std::string& text) {
    // Mail text may hold invalid bytes; Qt's decoder turns them into U+FFFD.
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void DesktopClipboard::setSecretText(const std::string& text) {
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace postlark
