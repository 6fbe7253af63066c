// StandInDesktopServices.cpp - the desktop services the windowed program uses until the Linux ones land.
#include "StandInDesktopServices.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace postlark {

// Answers default settings at once, before returning.
void StandInDesktopServices::readSettings(SettingsCompletion completion) {
    completion(Settings{});
}

// Always answers "not authorized", with no error.
void StandInDesktopServices::requestAuthorization(AuthorizationCompletion completion) {
    completion(false, std::nullopt);
}

// Reports success though nothing is shown.
void StandInDesktopServices::post(Notifier::Request, PostCompletion completion) {
    completion(std::nullopt);
}

void StandInDesktopServices::setCount(std::int64_t) {}

void StandInDesktopServices::setLabel(const std::string&) {}

void StandInDesktopServices::playNewMailSound() {}

// Uses Qt's application clipboard, so a QGuiApplication must already exist.
void StandInDesktopServices::clear() {
    QGuiApplication::clipboard()->clear();
}

void StandInDesktopServices::setText(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

// False tells the caller the request was refused.
bool StandInDesktopServices::revealInFileManager(const std::filesystem::path&) {
    return false;
}

bool StandInDesktopServices::openFile(const std::filesystem::path&) {
    return false;
}

bool StandInDesktopServices::openURL(const std::string&) {
    return false;
}

// An empty answer means the user cancelled, so no file is ever written.
void StandInDesktopServices::ask(SavePanel::Request, SavePanel::Completion completion) {
    completion(std::nullopt);
}

} // namespace postlark
