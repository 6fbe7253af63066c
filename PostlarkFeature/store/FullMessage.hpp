// FullMessage.hpp - a message record that carries its bodies.
#pragma once

#include "model/EmailMessage.hpp"

#include <utility>

namespace postlark {

/// A message record with its `htmlBody`, `textBody` and `plainTextBody` as stored (each absent only
/// when the message has none). The store gives these only through `EmailStorage::withBodies` and
/// `EmailStorage::fullMessage`, which read them from the message's metadata.json; every other
/// store operation hands out light records (`LightRecord`) without bodies. A distinct type, so a
/// caller that needs bodies states it and cannot get empty ones by mistake. Immutable and cheap to
/// copy (it shares the record); any thread.
class FullMessage {
public:
    /// `record` must carry its bodies (the store's job; tests may wrap their own records).
    explicit FullMessage(MessagePtr record) : record_(std::move(record)) {}

    const EmailMessage& operator*() const { return *record_; }
    const EmailMessage* operator->() const { return record_.get(); }
    const MessagePtr& record() const { return record_; }

private:
    MessagePtr record_;
};

} // namespace postlark
