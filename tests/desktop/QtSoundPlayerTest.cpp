// QtSoundPlayerTest.cpp - finding and playing the new-mail sound.
#include "desktop/QtSoundPlayer.hpp"

#include "support/TemporaryDirectory.hpp"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

namespace postlark {
namespace {

// Gives each test its own temporary folder to stand in for the executable's folder.
class NewMailSound : public ::testing::Test {
protected:
    // Creates the parents, then writes in binary mode so the WAV bytes reach the file unchanged.
    void write(const std::filesystem::path& file, const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    /// A tenth of a second of silence as 8 kHz 8-bit mono WAV; the player reads the content, not
    /// the file name.
    static std::string silence() {
        // 800 one-byte samples at 8000 Hz last 0.1 s. The RIFF size is 36 + 800 = 836, and the
        // 16-byte fmt chunk gives PCM format 1, one channel, 8000 Hz, 8000 bytes per second, block
        // align 1 and 8 bits. Each sample is 0x80, the 8-bit midpoint.
        const std::uint32_t samples = 800;
        auto le32 = [](std::uint32_t v) {
            return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
        };
        auto le16 = [](std::uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
        return "RIFF" + le32(36 + samples) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) +
               le32(8000) + le16(1) + le16(8) + "data" + le32(samples) + std::string(samples, char(0x80));
    }

    std::filesystem::path root() const { return folders.path(); }
    testing::TemporaryDirectory folders;
};

// locate prefers share/postlark under the executable folder's parent, then the folder itself.
// installed/bin therefore finds the share copy even though bin has its own, build finds its own
// copy, and bare finds nothing despite a copy in the working directory.
TEST_F(NewMailSound, IsFoundBesideTheExecutableOnly) {
    const std::filesystem::path installedBin = root() / "installed/bin";
    write(root() / "installed/share/postlark/new-mail.mp3", "x");
    write(installedBin / "new-mail.mp3", "x");
    const std::filesystem::path buildTree = root() / "build";
    write(buildTree / "new-mail.mp3", "x");
    const std::filesystem::path bare = root() / "bare";
    std::filesystem::create_directories(bare);
    write(std::filesystem::current_path() / "new-mail.mp3", "x");

    EXPECT_EQ(QtSoundPlayer::locate(installedBin), root() / "installed/share/postlark/new-mail.mp3");
    EXPECT_EQ(QtSoundPlayer::locate(buildTree), buildTree / "new-mail.mp3");
    EXPECT_EQ(QtSoundPlayer::locate(bare), std::nullopt) << "never the working folder";
    // Removes the copy written into the working directory so it does not stay behind after the
    // test.
    std::filesystem::remove(std::filesystem::current_path() / "new-mail.mp3");
}

// With no sound file under the folder, playing logs exactly this one line and creates no media
// player.
TEST_F(NewMailSound, AMissingFileIsLogged) {
    QtSoundPlayer player(root());
    ::testing::internal::CaptureStderr();
    player.playNewMailSound();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Postlark] Missing new mail sound resource\n");
    EXPECT_EQ(player.currentPlayer(), nullptr);
}

// Skipped when there is no audio output. A valid WAV must play at volume 1.0 without a log line;
// 4096 'z' bytes must produce a media player that logs the failure prefix.
TEST_F(NewMailSound, PlaysAtFullVolumeOrLogsWhyNot) {
    if (QMediaDevices::audioOutputs().isEmpty())
        GTEST_SKIP() << "no audio device";
    struct Row {
        const char* name;
        std::string bytes;
        bool fails;
    };
    for (const Row& row :
         {Row{"Playable", silence(), false}, Row{"NotSound", std::string(4096, 'z'), true}}) {
        SCOPED_TRACE(row.name);
        write(root() / "new-mail.mp3", row.bytes);
        QtSoundPlayer player(root());
        ::testing::internal::CaptureStderr();
        player.playNewMailSound();
        QMediaPlayer* media = player.currentPlayer();
        ASSERT_NE(media, nullptr);
        EXPECT_EQ(media->audioOutput()->volume(), 1.0F);
        (void)QTest::qWaitFor(
            [&] {
                return media->error() != QMediaPlayer::NoError ||
                       media->mediaStatus() == QMediaPlayer::EndOfMedia;
            },
            5000);
        // Stderr is read only after the wait, so a failure reported later by the player is
        // included in the log.
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.starts_with("[Postlark] Failed to play new mail sound: "), row.fails) << log;
    }
}

} // namespace
} // namespace postlark
