// MessageSubmission.cpp - builds a send request into a message, stores it, tags it and reports how.
#include "compose/MessageSubmission.hpp"

#include "compose/CorvaneMessageBuilder.hpp"
#include "store/EmailStorage.hpp"

#include <exception>
#include <utility>

namespace postlark {

// Each lambda captures the shared_ptr by value, so the storage stays alive for as long as any copy
// of these calls does.
MessageSubmission::StoreCalls MessageSubmission::StoreCalls::of(std::shared_ptr<EmailStorage> storage) {
    StoreCalls calls;
    calls.store = [storage](const ComposedMessage& message) {
        return storage->store(message.raw, message.envelopeFrom, message.recipients, message.folder);
    };
    calls.setTags = [storage](const EmailMessage& message, const std::vector<std::string>& tags) {
        return storage->setTags(message, tags);
    };
    return calls;
}

// Each stage returns as soon as it fails, so a later stage runs only when every earlier one
// succeeded; `result` starts as `stored` with an empty failure.
MessageSubmission::Result MessageSubmission::submit(CorvaneSendRequest request, const std::string& mailbox,
                                                    const StoreCalls& calls) {
    Result result;
    ComposedMessage composed;
    try {
        composed = CorvaneMessageBuilder::build(std::move(request), UUID::random(), Date::now(), mailbox);
    } catch (const CorvaneMessageBuildError& failure) {
        // The flag tells callers whether `failure` is the builder's own description or just the
        // text of some other exception.
        return {Outcome::notBuilt, nullptr, failure.description(), true};
    } catch (const std::exception& failure) {
        return {Outcome::notBuilt, nullptr, failure.what(), false};
    }

    try {
        // The composed message is passed by reference, so its raw bytes are still held here until
        // the store returns.
        result.message = calls.store(composed);
    } catch (const std::exception& failure) {
        return {Outcome::notStored, nullptr, failure.what(), false};
    }
    // The raw bytes may be 70 MB; the store has them now.
    std::string().swap(composed.raw);

    // A message without tags is reported as `stored`, untagged, and `setTags` is never called.
    if (composed.tags.empty())
        return result;
    try {
        // A null answer keeps the record returned by `store`; when tagging throws, `message` still
        // holds that stored record.
        if (MessagePtr tagged = calls.setTags(*result.message, composed.tags))
            result.message = std::move(tagged);
    } catch (const std::exception& failure) {
        result.outcome = Outcome::storedWithoutTags;
        result.failure = failure.what();
    }
    return result;
}

} // namespace postlark
