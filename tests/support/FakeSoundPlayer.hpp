// FakeSoundPlayer.hpp - a sound player for tests that counts the sounds started.
#pragma once

#include "platform/SoundPlayer.hpp"

namespace postlark::testing {

class FakeSoundPlayer final : public SoundPlayer {
public:
    void playNewMailSound() override { ++plays; }

    int plays = 0;
};

} // namespace postlark::testing
