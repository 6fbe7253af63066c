// MessageWaiter.cpp - waits until a message matching a filter query has been stored.
#include "waiting/MessageWaiter.hpp"

#include "platform/TaskPool.hpp"
#include "store/EmailStorage.hpp"
#include "store/StoreSearch.hpp"
#include "text/UnicodeSets.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace postlark {

namespace {

using Clock = std::chrono::steady_clock;

// Anything longer is for ever in practice; capping keeps the deadline inside the clock's range.
constexpr double longestTimeout = 100'000'000.0; // about three years

Clock::duration durationOf(double seconds) {
    if (std::isnan(seconds) || seconds <= 0)
        return Clock::duration::zero();
    seconds = std::min(seconds, longestTimeout);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// The deadline of one wait: ends the wait's stream when it passes, so the wait awaits "an arrival
/// or the deadline" on one stream and sleeps otherwise. Its timer runs on a strand, where the
/// waiter's cancel also runs, so the timer is only ever touched from one place at a time.
class Deadline : public std::enable_shared_from_this<Deadline> {
public:
    using Strand = asio::strand<asio::any_io_executor>;

    Deadline(Strand strand, Clock::time_point at, MessageArrivalBus::Sender sender)
        : strand_(strand), timer_(strand), at_(at), sender_(std::move(sender)) {}

    static std::shared_ptr<Deadline> start(const asio::any_io_executor& executor, Clock::time_point at,
                                           MessageArrivalBus::Sender sender) {
        auto deadline = std::make_shared<Deadline>(asio::make_strand(executor), at, std::move(sender));
        asio::post(deadline->strand_, [deadline] { deadline->arm(); });
        return deadline;
    }

    /// Stops the timer; callable from any thread. Without `wakeNow` nothing is posted anywhere (the
    /// executor may be going away), and the timer's handler, when it fires, finds the flag.
    void cancel(bool wakeNow) {
        cancelled_ = true;
        if (wakeNow)
            asio::post(strand_, [self = shared_from_this()] { self->timer_.cancel(); });
    }

private:
    void arm() {
        if (cancelled_)
            return;
        timer_.expires_at(at_);
        // A cancelled timer ends the same way as an expired one: the stream is finished either
        // way, and after a cancel nobody reads it any more.
        timer_.async_wait([self = shared_from_this()](const asio::error_code&) { self->sender_.finish(); });
    }

    Strand strand_;
    asio::steady_timer timer_;
    Clock::time_point at_;
    MessageArrivalBus::Sender sender_;
    std::atomic<bool> cancelled_{false};
};

/// Every way out of a wait stops the deadline and gives the subscription back.
class WaitFinisher {
public:
    WaitFinisher(std::shared_ptr<MessageArrivalBus> bus, UUID id) : bus_(std::move(bus)), id_(id) {}
    WaitFinisher(const WaitFinisher&) = delete;
    WaitFinisher& operator=(const WaitFinisher&) = delete;
    // Reached without finish() only when the wait's frame is destroyed unfinished (its executor
    // going away, say): then nothing may be posted, but the subscription must still go.
    ~WaitFinisher() { finish(false); }

    void setDeadline(std::shared_ptr<Deadline> deadline) { deadline_ = std::move(deadline); }

    void finish(bool wakeDeadline = true) {
        if (done_)
            return;
        done_ = true;
        if (deadline_)
            deadline_->cancel(wakeDeadline);
        bus_->unsubscribe(id_);
    }

private:
    std::shared_ptr<MessageArrivalBus> bus_;
    UUID id_;
    std::shared_ptr<Deadline> deadline_;
    bool done_ = false;
};

asio::awaitable<MessageWaiter::Outcome> runWait(MessageWaiter::StoreReads reads,
                                                std::shared_ptr<MessageArrivalBus> bus,
                                                std::optional<std::string> queryText, double timeout,
                                                bool includeExisting) {
    const Clock::time_point start = Clock::now();
    // The store reads run on the task pool, and a cancelled wait resumes at once while a read may
    // still run: what a read uses and writes is shared with it, never this frame's own.
    struct Progress {
        MessageWaiter::StoreReads reads;
        SearchQuery query;
        MessageWaiter::SeenSet seen;
        // The stamp of the last listing read: the next check looks only at what changed after it.
        std::optional<std::uint64_t> lookedAt;
    };
    auto progress =
        std::make_shared<Progress>(Progress{std::move(reads), MessageWaiter::parseQuery(queryText), {}, {}});

    // What the store holds is read before subscribing, so a wait that counts as subscribed has its
    // seen set: whatever is stored from then on is new to it. A message stored between this read
    // and subscribing is found by the first check, which reads what changed after this read.
    if (!includeExisting) {
        bool readFailed = false;
        try {
            // Named: GCC 12 destroys a lambda temporary in a co_await expression twice.
            auto readSeen = [progress] {
                MessageIndex::Listing listing =
                    progress->reads.listing(std::nullopt, progress->query.includesTrash);
                progress->seen = MessageWaiter::SeenSet::of(listing.messages);
                progress->lookedAt = listing.generation;
            };
            co_await offload(std::move(readSeen));
        } catch (const std::exception&) {
            // A cancelled wait or a failed read: the wait ends without a message.
            readFailed = true;
        }
        if (readFailed)
            co_return MessageWaiter::Outcome{nullptr, secondsSince(start), timeout};
    }

    // Subscribe before the first check reads the store: every message stored after that read has
    // published into this stream.
    MessageArrivalBus::Subscription subscription = bus->subscribe();
    WaitFinisher finisher(bus, subscription.id);
    auto check = [progress]() -> asio::awaitable<MessagePtr> {
        auto readChanges = [progress] {
            MessageIndex::Listing listing =
                progress->reads.listing(progress->lookedAt, progress->query.includesTrash);
            progress->lookedAt = listing.generation;
            return MessageWaiter::firstMatch(progress->query, listing.messages, progress->seen);
        };
        co_return co_await offload(std::move(readChanges));
    };

    MessagePtr found;
    try {
        found = co_await check();
        if (!found) {
            const Clock::time_point deadline = start + durationOf(timeout);
            finisher.setDeadline(
                Deadline::start(co_await asio::this_coro::executor, deadline, subscription.sender));
            // Each signal says the store changed; the deadline ends the stream.
            while (co_await subscription.stream.next()) {
                found = co_await check();
                if (found || Clock::now() >= deadline)
                    break;
            }
        }
    } catch (const std::exception&) {
        // Cancellation surfaces here as an aborted co_await; a store read that failed lands here
        // too. Either way the wait ends without a message.
        found = nullptr;
    }

    MessageWaiter::Outcome outcome{std::move(found), secondsSince(start), timeout};
    finisher.finish();
    co_return outcome;
}

} // namespace

MessageWaiter::SeenSet MessageWaiter::SeenSet::of(const std::vector<MessagePtr>& messages) {
    SeenSet seen;
    seen.ordered_.reserve(messages.size());
    for (const MessagePtr& message : messages) {
        if (message)
            seen.ordered_.push_back(message->id);
    }
    // 32-bit positions: four billion records would not fit in memory anyway.
    seen.byID_.resize(seen.ordered_.size());
    for (std::size_t i = 0; i < seen.byID_.size(); ++i)
        seen.byID_[i] = static_cast<std::uint32_t>(i);
    std::sort(seen.byID_.begin(), seen.byID_.end(),
              [&](std::uint32_t a, std::uint32_t b) { return seen.ordered_[a] < seen.ordered_[b]; });
    return seen;
}

bool MessageWaiter::SeenSet::contains(const UUID& id, std::size_t& cursor) const {
    if (cursor < ordered_.size() && ordered_[cursor] == id) {
        ++cursor;
        return true;
    }
    auto found =
        std::lower_bound(byID_.begin(), byID_.end(), id, [this](std::uint32_t position, const UUID& wanted) {
            return ordered_[position] < wanted;
        });
    if (found == byID_.end() || ordered_[*found] != id)
        return false;
    cursor = std::size_t{*found} + 1;
    return true;
}

bool MessageWaiter::SeenSet::contains(const UUID& id) const {
    std::size_t cursor = ordered_.size();
    return contains(id, cursor);
}

MessageWaiter::StoreReads MessageWaiter::StoreReads::of(std::shared_ptr<EmailStorage> storage) {
    StoreReads reads;
    reads.listing = [storage](std::optional<std::uint64_t> since, bool withTrash) {
        return storage->listingSince(since, withTrash);
    };
    return reads;
}

MessageWaiter::MessageWaiter(std::shared_ptr<EmailStorage> storage, std::shared_ptr<MessageArrivalBus> bus)
    : MessageWaiter(StoreReads::of(std::move(storage)), std::move(bus)) {}

MessageWaiter::MessageWaiter(StoreReads reads, std::shared_ptr<MessageArrivalBus> bus)
    : reads_(std::move(reads)), bus_(std::move(bus)) {}

asio::awaitable<MessageWaiter::Outcome> MessageWaiter::wait(std::optional<std::string> query, double timeout,
                                                            bool includeExisting) const {
    // Not a coroutine itself: the frame gets copies, so the wait does not depend on this waiter.
    return runWait(reads_, bus_, std::move(query), timeout, includeExisting);
}

SearchQuery MessageWaiter::parseQuery(const std::optional<std::string>& text) {
    if (!text || UnicodeSets::trimmed(*text).empty())
        return SearchQuery{};
    return SearchQuery::parse(*text);
}

MessagePtr MessageWaiter::firstMatch(const SearchQuery& query, const std::vector<MessagePtr>& candidates,
                                     const SeenSet& seen) {
    std::size_t cursor = 0;
    std::vector<MessagePtr> unseen;
    unseen.reserve(candidates.size());
    for (const MessagePtr& message : candidates)
        if (message && !seen.contains(message->id, cursor))
            unseen.push_back(message);
    std::vector<MessagePtr> first = StoreSearch::matching(query, unseen, 1);
    if (!first.empty())
        return first.front();
    return nullptr;
}

} // namespace postlark
