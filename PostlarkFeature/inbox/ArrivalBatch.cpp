// ArrivalBatch.cpp - captured messages waiting for the inbox state, and when to take them in.
#include "inbox/ArrivalBatch.hpp"

#include <utility>

namespace postlark {

bool ArrivalBatch::add(MessagePtr message) {
    pending_.push_back(std::move(message));
    // The flag stays set from the first arrival until `finish` finds nothing pending, so arrivals
    // during a scheduled or running drain are left for that drain.
    if (drainScheduled_)
        return false;
    drainScheduled_ = true;
    return true;
}

ArrivalBatch::Clock::duration ArrivalBatch::delayBeforeDrain(Clock::time_point now) const {
    if (!lastDrainStart_)
        return Clock::duration::zero();
    const Clock::time_point earliest = *lastDrainStart_ + minimumSpacing;
    // Last drain began at 0 ms and now is 30 ms: earliest is 100 ms, so it waits 70 ms; at 150 ms
    // it waits nothing.
    return earliest > now ? earliest - now : Clock::duration::zero();
}

std::vector<MessagePtr> ArrivalBatch::take(Clock::time_point now) {
    lastDrainStart_ = now;
    return std::exchange(pending_, {});
}

bool ArrivalBatch::finish() {
    drainScheduled_ = !pending_.empty();
    return drainScheduled_;
}

} // namespace postlark
