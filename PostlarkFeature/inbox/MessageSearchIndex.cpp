// MessageSearchIndex.cpp - the message list's search texts, one lowered text per message.
#include "inbox/MessageSearchIndex.hpp"

#include "store/EmailStorage.hpp"
#include "store/ParallelWork.hpp"
#include "text/CaseFolding.hpp"
#include "text/PlainTextFromHTML.hpp"

#include <exception>
#include <utility>

namespace postlark {

MessageSearchIndex::MessageSearchIndex(std::shared_ptr<EmailStorage> storage)
    : storage_(std::move(storage)) {}

std::string MessageSearchIndex::makeText(const EmailMessage& message) {
    // Fields joined by a line feed: terms hold no white space, so none spans two fields.
    std::string joined;
    auto add = [&joined](std::string_view field) {
        joined.append(field);
        joined.push_back('\n');
    };
    add(message.subject);
    add(message.envelopeFrom);
    for (const std::string& recipient : message.recipients)
        add(recipient);
    for (const auto& [name, value] : message.headers) {
        add(name);
        add(value);
    }
    if (message.plainTextBody) {
        add(*message.plainTextBody);
    } else {
        if (message.textBody)
            add(*message.textBody);
        if (message.htmlBody)
            add(plainTextFromHTML(*message.htmlBody));
    }
    for (const EmailAttachment& attachment : message.attachments)
        add(attachment.fileName);
    return CaseFolding::lowercased(joined);
}

std::shared_ptr<const std::string> MessageSearchIndex::cachedText(const UUID& id) const {
    std::lock_guard lock(mutex_);
    auto found = texts_.find(id);
    return found == texts_.end() ? nullptr : found->second;
}

std::shared_ptr<const std::string> MessageSearchIndex::text(const EmailMessage& message) {
    if (auto kept = cachedText(message.id))
        return kept;
    // Light records carry no bodies: read them from the store. A message gone from the store
    // meanwhile is searched without its body.
    std::string built;
    const bool hasBodies = message.plainTextBody || message.textBody || message.htmlBody;
    std::optional<FullMessage> full;
    if (!hasBodies && storage_) {
        try {
            full = storage_->withBodies(message);
        } catch (const std::exception&) {
            full.reset();
        }
    }
    built = makeText(full ? **full : message);
    auto shared = std::make_shared<const std::string>(std::move(built));
    const std::size_t size = shared->size();
    std::lock_guard lock(mutex_);
    if (bytes_.load(std::memory_order_relaxed) + size > byteLimit)
        return shared; // over the cap: used once, not kept
    auto [position, inserted] = texts_.emplace(message.id, shared);
    if (inserted)
        bytes_.fetch_add(size, std::memory_order_relaxed);
    return position->second;
}

void MessageSearchIndex::build(const std::vector<MessagePtr>& messages) {
    ParallelWork::forEach(
        messages.size(), [&](std::size_t i) { text(*messages[i]); }, 64, ParallelWork::Load::io);
}

std::size_t MessageSearchIndex::count() const {
    std::lock_guard lock(mutex_);
    return texts_.size();
}

} // namespace postlark
