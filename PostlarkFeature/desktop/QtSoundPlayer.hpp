// QtSoundPlayer.hpp - plays the new-mail sound with Qt Multimedia.
#pragma once

#include "platform/SoundPlayer.hpp"

#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>

class QMediaPlayer;

namespace postlark {

/// Plays "new-mail.mp3" at full volume. The file is looked up beside the executable at every play:
/// `<exe dir>/../share/postlark/` (an installed tree), then `<exe dir>/` (a build tree); never in
/// the working folder. A missing file logs "Missing new mail sound resource"; a file the player
/// cannot play logs "Failed to play new mail sound: " and the player's error text.
///
/// The last player is kept so that its sound plays to the end; the next play replaces it (ending
/// a sound still playing).
///
/// Threads: the thread that created it (the main thread), which runs the Qt loop. Never throws.
class QtSoundPlayer final : public QObject, public SoundPlayer {
    Q_OBJECT

public:
    static constexpr const char* fileName = "new-mail.mp3";

    /// Looks the sound up beside `executableDirectory` (the application's own when absent).
    explicit QtSoundPlayer(std::optional<std::filesystem::path> executableDirectory = std::nullopt,
                           QObject* parent = nullptr);
    ~QtSoundPlayer() override;

    void playNewMailSound() override;

    /// The sound file for an executable in `executableDirectory`; nothing when neither place has one.
    static std::optional<std::filesystem::path> locate(const std::filesystem::path& executableDirectory);

    /// The player of the last sound started; nullptr before the first. For tests.
    QMediaPlayer* currentPlayer() const { return player_.get(); }

private:
    std::filesystem::path executableDirectory_;
    std::unique_ptr<QMediaPlayer> player_;
};

} // namespace postlark
