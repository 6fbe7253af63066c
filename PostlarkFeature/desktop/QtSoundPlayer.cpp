// QtSoundPlayer.cpp - plays the new-mail sound with Qt Multimedia.
#include "desktop/QtSoundPlayer.hpp"

#include "platform/SystemLog.hpp"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QUrl>

#include <system_error>
#include <utility>

namespace postlark {

// Without a directory, the application's folder is read when the player is constructed, so a
// QCoreApplication must exist by then.
QtSoundPlayer::QtSoundPlayer(std::optional<std::filesystem::path> executableDirectory, QObject* parent)
    : QObject(parent),
      executableDirectory_(
          executableDirectory ? std::move(*executableDirectory)
                              : std::filesystem::path(QCoreApplication::applicationDirPath().toStdString())) {
}

QtSoundPlayer::~QtSoundPlayer() = default;

// The installed location wins over the build tree; `lexically_normal` removes the "..":
// "/opt/p/bin/../share/postlark/new-mail.mp3" becomes "/opt/p/share/postlark/new-mail.mp3".
std::optional<std::filesystem::path> QtSoundPlayer::locate(const std::filesystem::path& executableDirectory) {
    for (const std::filesystem::path& candidate :
         {executableDirectory / ".." / "share" / "postlark" / fileName, executableDirectory / fileName}) {
        // An unreadable candidate counts as missing instead of throwing, and the search moves on.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate.lexically_normal();
    }
    return std::nullopt;
}

void QtSoundPlayer::playNewMailSound() {
    // Looked up on each play, so a sound file that appears later is found without a restart.
    const std::optional<std::filesystem::path> file = locate(executableDirectory_);
    if (!file) {
        systemLog("Missing new mail sound resource");
        return;
    }
    auto player = std::make_unique<QMediaPlayer>();
    // The output is a child of the player and is deleted with it.
    auto* output = new QAudioOutput(player.get());
    output->setVolume(1.0F);
    player->setAudioOutput(output);
    // This player is the context, so the error log stops if it is destroyed first.
    connect(player.get(), &QMediaPlayer::errorOccurred, this,
            [](QMediaPlayer::Error, const QString& description) {
                systemLog("Failed to play new mail sound: " + description.toStdString());
            });
    player->setSource(QUrl::fromLocalFile(QString::fromStdString(file->string())));
    // `play()` starts the sound without blocking; errors arrive later through `errorOccurred`.
    player->play();
    // Releasing the previous player ends its sound if it still plays.
    player_ = std::move(player);
}

} // namespace postlark
