// MessageSearchIndex.cpp - the message list's search texts, one lowered text per message.
#include "inbox/MessageSearchIndex.hpp"

#include "store/EmailStorage.hpp"
#include "store/ParallelWork.hpp"
#include "store/SearchTextCache.hpp"
#include "store/SearchTextSource.hpp"
#include "store/SearchTexts.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace postlark {

MessageSearchIndex::MessageSearchIndex(std::shared_ptr<EmailStorage> storage)
    : storage_(std::move(storage)) {}

std::string MessageSearchIndex::makeText(const EmailMessage& message) {
    return std::string(SearchTexts::derive(message, SearchTexts::viewMask(SearchTexts::View::list))
                           .view(SearchTexts::View::list));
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
    char keep = 0;
    containsAll(&message, 1, terms, &keep);
    return keep != 0;
}

void MessageSearchIndex::containsAll(const MessagePtr* messages, std::size_t count,
                                     const std::vector<std::string>& terms, char* keep,
                                     bool quickOnly) const {
    if (quickOnly) {
        // Those that answer quickly are searched together; the rest are left to the caller.
        std::vector<MessagePtr> quick;
        std::vector<std::size_t> places;
        for (std::size_t i = 0; i < count; ++i) {
            if (answersQuickly(messages[i])) {
                quick.push_back(messages[i]);
                places.push_back(i);
            } else {
                keep[i] = 2;
            }
        }
        if (quick.size() == count) {
            containsAll(messages, count, terms, keep);
            return;
        }
        std::vector<char> found(quick.size(), 0);
        containsAll(quick.data(), quick.size(), terms, found.data());
        for (std::size_t j = 0; j < quick.size(); ++j)
            keep[places[j]] = found[j];
        return;
    }
    SearchTextSource::readMany(
        messages, count, SearchTexts::View::list, nullptr,
        [&](std::size_t i, const SearchTextSource::Answer& answer) {
            const MessagePtr& message = messages[i];
            // A text the store cannot give (read where the record says, moved meanwhile, say) is read
            // through the store and kept in memory.
            if (answer.text)
                keep[i] = SearchTexts::containsTerms(*answer.text, terms);
            else if (SearchTextCache::Texts* texts = SearchTextCache::textsFor(message))
                keep[i] = SearchTexts::containsTerms(texts->listText([&] { return text(*message); }), terms);
            else
                keep[i] = SearchTexts::containsTerms(text(*message), terms);
        });
}

bool MessageSearchIndex::answersQuickly(const MessagePtr& message) const {
    const bool hasBodies = message->plainTextBody || message->textBody || message->htmlBody;
    if (hasBodies || !message->size || SearchTextSource::holds(message))
        return true;
    const SearchTextCache::Texts* texts = SearchTextCache::textsFor(message);
    return texts && texts->hasListText();
}

void MessageSearchIndex::build(const std::vector<MessagePtr>& messages) const {
    // The store keeps the texts of its records in its text file; the others are kept in memory.
    // Once the cache is full a text would be built only to be dropped.
    auto one = [&](std::size_t i) {
        if (SearchTextSource::serves(messages[i]))
            return;
        if (SearchTextCache::Texts* texts = SearchTextCache::textsFor(messages[i]))
            texts->listText([&] { return text(*messages[i]); });
    };
    ParallelWork::forEach(messages.size(), one, 64, ParallelWork::Load::io);
}

} // namespace postlark
