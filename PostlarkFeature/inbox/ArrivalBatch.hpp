// ArrivalBatch.hpp - captured messages waiting for the inbox state, and when to take them in.
#pragma once

#include "model/EmailMessage.hpp"

#include <chrono>
#include <optional>
#include <vector>

namespace postlark {

/// Collects arrivals between two drains and paces the drains: the first arrival after a quiet spell
/// is taken in at once, and while mail keeps coming a drain begins at most every `minimumSpacing`,
/// so a flood costs one list merge, one sound, one notification and one badge update per drain
/// instead of per message.
///
/// Threads: one thread (the main thread); no locking. Owns nothing but the pending records.
class ArrivalBatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds minimumSpacing{100};

    /// Adds an arrival. Answers true when no drain is scheduled or running, so the caller must
    /// schedule one (after `delayBeforeDrain`); false when the coming drain will take it.
    bool add(MessagePtr message);
    /// How long a drain scheduled at `now` waits: nothing after a quiet spell, else until
    /// `minimumSpacing` after the last drain began.
    Clock::duration delayBeforeDrain(Clock::time_point now) const;
    /// Takes the pending arrivals in arrival order and notes that a drain begins at `now`.
    std::vector<MessagePtr> take(Clock::time_point now);
    /// Ends the running drain. Answers true when arrivals came meanwhile: the caller schedules the
    /// next drain (the batch stays marked as scheduled).
    bool finish();

    bool hasPending() const { return !pending_.empty(); }

private:
    std::vector<MessagePtr> pending_;
    bool drainScheduled_ = false;
    std::optional<Clock::time_point> lastDrainStart_;
};

} // namespace postlark
