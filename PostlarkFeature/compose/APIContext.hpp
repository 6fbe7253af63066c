// APIContext.hpp - the route families' context: what every HTTP API route and agent tool is given.
#pragma once

#include "model/Date.hpp"
#include "model/EmailMessage.hpp"
#include "model/MessageTags.hpp"
#include "model/UUID.hpp"
#include "store/EmailStorage.hpp"
#include "store/StoreSearch.hpp"
#include "text/CaseFolding.hpp"
#include "text/UnicodeSets.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace postlark {

/// The store, a few facts for status answers, two hooks into the application and a counter of the
/// messages deleted through the routes that hold this context. Each start of the HTTP API builds
/// two: one for the native and compatibility routes, one for the agent tools.
///
/// Every field but the deletion counter is fixed at construction; the counter is read and changed
/// only under `lock`, which is never held across a store call or a hook. The store operations here
/// block: call them from the shared task pool, never from an event-loop thread.
class APIContext {
public:
    APIContext(std::shared_ptr<EmailStorage> storage, std::int64_t smtpPort, std::string appVersion,
               std::function<bool()> isSMTPRunning, std::function<void()> onDataChanged)
        : storage(std::move(storage)), smtpPort(smtpPort), appVersion(std::move(appVersion)),
          isSMTPRunning(isSMTPRunning ? std::move(isSMTPRunning) : [] { return false; }),
          onDataChanged(onDataChanged ? std::move(onDataChanged) : [] {}), startedAt(Date::now()) {}

    APIContext(const APIContext&) = delete;
    APIContext& operator=(const APIContext&) = delete;

    const std::shared_ptr<EmailStorage> storage;
    const std::int64_t smtpPort;
    const std::string appVersion;
    /// Whether the SMTP listener runs now; safe to call from any thread.
    const std::function<bool()> isSMTPRunning;
    /// Called after a route changed stored mail; safe to call from any thread.
    const std::function<void()> onDataChanged;
    const Date startedAt;

    /// The store-level search every route family and tool searches with.
    StoreSearch search() const { return StoreSearch(*storage); }

    /// Adds `count` deleted messages to the counter (callers then call `onDataChanged`).
    void addDeletions(std::int64_t count) {
        std::lock_guard guard(lock_);
        deletedThisSession_ += count;
    }
    /// The number of messages deleted through this context since it was built.
    std::int64_t deletedThisSession() const {
        std::lock_guard guard(lock_);
        return deletedThisSession_;
    }

    /// The message with the id text (either letter case; the Trash included), or for "latest" in any
    /// case the newest message outside the Trash. Nothing for an id that is no UUID or names no
    /// message; a store failure is thrown unchanged.
    MessagePtr message(std::string_view idOrLatest) const {
        if (CaseFolding::equalIgnoringCase(idOrLatest, "latest"))
            return storage->latestMessage(false);
        auto id = UUID::parse(idOrLatest);
        if (!id)
            return nullptr;
        return storage->message(*id);
    }

    /// `message`, but a store that cannot be read names nothing (the caller answers "no message").
    MessagePtr findMessage(std::string_view idOrLatest) const {
        try {
            return message(idOrLatest);
        } catch (...) {
            return nullptr;
        }
    }

    /// The record with its bodies, read back from the message's files (the index keeps records
    /// without them). Nothing when the message was deleted meanwhile; throws other read errors.
    MessagePtr fullRecord(const EmailMessage& message) const {
        std::optional<FullMessage> full = storage->withBodies(message);
        return full ? full->record() : nullptr;
    }

    /// Marks the store's current version of the message read and announces the change. Does
    /// nothing for a message that is already read; a failed save is dropped unannounced.
    void markRead(const EmailMessage& message) const {
        if (message.isRead)
            return;
        try {
            if (!storage->setReadState(message.id, true))
                return;
        } catch (...) {
            return;
        }
        onDataChanged();
    }

    /// Messages per tag outside the Trash: one entry per tag ignoring case, under its smallest
    /// written form (byte order, so capitals win).
    std::map<std::string, std::int64_t> tagCounts() const { return storage->visibleTagCounts(); }

    /// Whether any message, the Trash included, carries the tag (blanks trimmed, any case).
    bool tagExists(std::string_view name) const {
        auto wanted = MessageTags::key(UnicodeSets::trimmed(name, UnicodeSets::isBlank));
        for (const auto& [tag, count] : storage->tagCounts())
            if (MessageTags::key(tag) == wanted)
                return true;
        return false;
    }

private:
    mutable std::mutex lock_;
    std::int64_t deletedThisSession_ = 0;
};

} // namespace postlark
