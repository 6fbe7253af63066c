// SoundPlayer.hpp - plays the new-mail sound.
#pragma once

namespace postlark {

/// Plays the application's new-mail sound resource. Called from the main thread; returns once
/// playback has started (not when it ends), and a new call replaces a sound still playing. A missing
/// resource or a player that cannot start is logged by the implementation, never thrown.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    virtual void playNewMailSound() = 0;
};

} // namespace postlark
