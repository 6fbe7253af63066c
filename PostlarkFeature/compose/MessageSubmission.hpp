// MessageSubmission.hpp - builds a send request into a message, stores it, tags it and reports how.
#pragma once

#include "compose/ComposedMessage.hpp"
#include "compose/CorvaneSendRequest.hpp"
#include "model/EmailMessage.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace postlark {

class EmailStorage;

/// The one path from a decoded send request to a stored message, shared by the send route and the
/// send tool, which each map the result to their own answer. Builds the message
/// (`CorvaneMessageBuilder`), stores it in the given mailbox, then sets its tags; the store tells
/// its change observer (and so every waiter) itself. Announcing the change to the window is left to
/// the caller, which knows its context.
///
/// `submit` never throws: every failure is a result. It calls the store, which blocks: run it on the
/// shared task pool. Holds no state.
struct MessageSubmission {
    /// How far a submission got.
    enum class Outcome {
        /// Stored and tagged (when it had tags).
        stored,
        /// The builder refused the request (`failure` is its description); nothing was stored.
        notBuilt,
        /// The store failed (`failure` is its error); nothing was stored.
        notStored,
        /// Stored (`message`), but saving its tags failed (`failure` is that error).
        storedWithoutTags,
    };

    struct Result {
        Outcome outcome = Outcome::stored;
        /// The stored record (tagged when `stored`); nullptr when nothing was stored.
        MessagePtr message;
        /// The failure's text (the exception's what()); empty for `stored`.
        std::string failure;
        /// For `notBuilt`: whether the builder's own error (`CorvaneMessageBuildError`) said why,
        /// rather than some other exception.
        bool buildErrorDescribed = false;
    };

    /// The two store calls a submission makes. Normally a store's; tests may interpose to make one
    /// fail.
    struct StoreCalls {
        std::function<MessagePtr(const ComposedMessage&)> store;
        std::function<MessagePtr(const EmailMessage&, const std::vector<std::string>& tags)> setTags;

        static StoreCalls of(std::shared_ptr<EmailStorage> storage);
    };

    /// Builds `request` as a new message (new id, now) for `mailbox`, stores and tags it.
    static Result submit(CorvaneSendRequest request, const std::string& mailbox, const StoreCalls& calls);
};

} // namespace postlark
