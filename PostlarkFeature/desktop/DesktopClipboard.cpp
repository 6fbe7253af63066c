// DesktopClipboard.cpp - the desktop's clipboard through Qt.
#include "desktop/DesktopClipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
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

} // namespace postlark
