// InboxViewModelTags.cpp - the sidebar's tag list, the tag filter and tag changes on messages.
#include "inbox/InboxViewModel.hpp"

namespace postlark {

// Placeholders until tags land.

std::vector<TagSummary> InboxViewModel::tagSummaries() const {
    return {};
}

void InboxViewModel::selectTag(std::string) {}

void InboxViewModel::clearTagFilter() {}

void InboxViewModel::restoreSelection(std::optional<UUID>) {}

bool InboxViewModel::isTagActive(std::string_view) const {
    return false;
}

QCoro::Task<> InboxViewModel::addTag(std::string, MessagePtr) {
    co_return;
}

QCoro::Task<> InboxViewModel::removeTag(std::string, MessagePtr) {
    co_return;
}

std::vector<std::string> InboxViewModel::tagSuggestions(std::string_view,
                                                        const std::vector<std::string>&) const {
    return {};
}

} // namespace postlark
