// MessageSearchIndex.cpp - the message list's search texts, one lowered text per message.
#include "inbox/MessageSearchIndex.hpp"

#include "store/EmailStorage.hpp"

namespace postlark {

MessageSearchIndex::MessageSearchIndex(std::shared_ptr<EmailStorage> storage)
    : storage_(std::move(storage)) {}

std::shared_ptr<const std::string> MessageSearchIndex::text(const EmailMessage& message) {
    return std::make_shared<const std::string>(makeText(message));
}

std::shared_ptr<const std::string> MessageSearchIndex::cachedText(const UUID&) const {
    return nullptr;
}

void MessageSearchIndex::build(const std::vector<MessagePtr>&) {}

std::string MessageSearchIndex::makeText(const EmailMessage&) {
    return {};
}

std::size_t MessageSearchIndex::count() const {
    std::lock_guard lock(mutex_);
    return texts_.size();
}

} // namespace postlark
