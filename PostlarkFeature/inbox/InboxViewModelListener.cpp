// InboxViewModelListener.cpp - start-up and listener control of the inbox state.
#include "inbox/InboxViewModel.hpp"

#include "inbox/InboxBackend.hpp"

namespace postlark {

// Placeholder until listener control lands: start-up only loads the mailboxes.
QCoro::Task<> InboxViewModel::start() {
    QPointer<InboxViewModel> self(this);
    co_await refresh();
    if (!self)
        co_return;
}

QCoro::Task<> InboxViewModel::startServer() {
    co_return;
}

QCoro::Task<> InboxViewModel::stopServer() {
    co_return;
}

QCoro::Task<> InboxViewModel::toggleServer() {
    co_return;
}

QCoro::Task<> InboxViewModel::syncServerState() {
    co_return;
}

void InboxViewModel::requestSearchFocus() {}

void InboxViewModel::requestNotificationPermission() {}

} // namespace postlark
