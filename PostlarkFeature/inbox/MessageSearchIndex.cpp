// MessageSearchIndex.cpp - the message list's search texts, one lowered text per message.
#include "inbox/MessageSearchIndex.hpp"

#include "store/EmailStorage.hpp"
#include "store/ParallelWork.hpp"
#include "store/SearchTextCache.hpp"
#include "text/CaseFolding.hpp"
#include "text/PlainTextFromHTML.hpp"

#include <algorithm>
#include <exception>
#include <optional>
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

std::string MessageSearchIndex::text(const EmailMessage& message) const {
    // Light records carry no bodies: read them from the store. A message gone from the store
    // meanwhile is searched without its body.
    const bool hasBodies = message.plainTextBody || message.textBody || message.htmlBody;
    std::optional<FullMessage> full;
    if (!hasBodies && storage_) {
        try {
            full = storage_->withBodies(message);
        } catch (const std::exception&) {
            full.reset();
        }
    }
    return makeText(full ? **full : message);
}

bool MessageSearchIndex::containsAll(const MessagePtr& message, const std::vector<std::string>& terms) const {
    auto holdsAll = [&terms](std::string_view text) {
        return std::all_of(terms.begin(), terms.end(), [&](const std::string& term) {
            return text.find(term) != std::string_view::npos;
        });
    };
    if (SearchTextCache::Texts* texts = SearchTextCache::textsFor(message))
        return holdsAll(texts->listText([&] { return text(*message); }));
    return holdsAll(text(*message));
}

bool MessageSearchIndex::answersQuickly(const MessagePtr& message) const {
    const bool hasBodies = message->plainTextBody || message->textBody || message->htmlBody;
    if (hasBodies || !message->size)
        return true;
    const SearchTextCache::Texts* texts = SearchTextCache::textsFor(message);
    return texts && texts->hasListText();
}

void MessageSearchIndex::build(const std::vector<MessagePtr>& messages) const {
    // Once the cache is full a text would be built only to be dropped.
    auto one = [&](std::size_t i) {
        if (SearchTextCache::Texts* texts = SearchTextCache::textsFor(messages[i]))
            texts->listText([&] { return text(*messages[i]); });
    };
    ParallelWork::forEach(messages.size(), one, 64, ParallelWork::Load::io);
}

} // namespace postlark
