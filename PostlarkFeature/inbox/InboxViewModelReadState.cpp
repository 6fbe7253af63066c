// InboxViewModelReadState.cpp - marking messages read and unread.
#include "inbox/InboxViewModel.hpp"

namespace postlark {

QCoro::Task<> InboxViewModel::setReadState(bool, std::vector<MessagePtr>, std::string,
                                           std::optional<std::string>) {
    co_return;
}

QCoro::Task<> InboxViewModel::markAsRead(std::vector<MessagePtr> messages) {
    co_await setReadState(true, std::move(messages), std::string("read"), std::nullopt);
}

QCoro::Task<> InboxViewModel::markAsUnread(std::vector<MessagePtr> messages) {
    co_await setReadState(false, std::move(messages), std::string("unread"), std::nullopt);
}

QCoro::Task<> InboxViewModel::markMessageAsRead(MessagePtr message) {
    std::vector<MessagePtr> one{std::move(message)};
    co_await setReadState(true, std::move(one), std::string("read"), std::string("Marked as read"));
}

QCoro::Task<> InboxViewModel::markMessageAsUnread(MessagePtr message) {
    std::vector<MessagePtr> one{std::move(message)};
    co_await setReadState(false, std::move(one), std::string("unread"), std::string("Marked as unread"));
}

QCoro::Task<> InboxViewModel::markAllAsRead() {
    co_await setReadState(true, scopeMessages(), std::string("read"), std::nullopt);
}

QCoro::Task<> InboxViewModel::markOpenedMessageRead(MessagePtr) {
    co_return;
}

std::optional<InboxViewModel::MessageLocation> InboxViewModel::locateMessage(const UUID&) const {
    return std::nullopt;
}

void InboxViewModel::replaceLoadedRecord(const MessageLocation&, MessagePtr) {}

QCoro::Task<> InboxViewModel::writeReadState(std::vector<UUID>, bool, std::string,
                                             std::optional<std::string>) {
    co_return;
}

} // namespace postlark
