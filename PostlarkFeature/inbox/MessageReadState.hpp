// MessageReadState.hpp - the inbox state's read flags: marking messages read and unread, in the loaded
// mailboxes and in the store.
#pragma once

#include "model/EmailMessage.hpp"

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace postlark {

class InboxViewModel;

/// Marks messages read or unread: the loaded copies first (each a changed copy put in place of the
/// shared record, so the list and the badge follow at once), then the store's current version of
/// each, on the task pool. The state it reports through lives on the view model: `mailboxes`,
/// `openedWhileUnreadOnly` and `statusMessage` ("Marked 2 messages as read"). It also tells the
/// view model's refresh whether a write ran while a listing was read, as such a listing may predate
/// the flag.
///
/// Threads: main thread only. Store writes run on the shared task pool and resume on the main thread;
/// every coroutine holds a QPointer to the view model and ends without touching anything once it is
/// gone.
///
/// Ownership: owned by the view model, which it references and which must outlive it.
///
/// Errors: nothing throws to the caller; a failed write becomes a `statusMessage` line ("Failed to
/// mark messages as read: …"), and the loaded copies keep the new flag until the next refresh.
class MessageReadState {
public:
    explicit MessageReadState(InboxViewModel& model);
    MessageReadState(const MessageReadState&) = delete;
    MessageReadState& operator=(const MessageReadState&) = delete;

    /// Sets the read flag of the loaded copies and then of the store's current versions.
    QCoro::Task<> setReadState(bool target, std::vector<MessagePtr> messages, std::string verb,
                               std::optional<std::string> fixedText);
    QCoro::Task<> markAsRead(std::vector<MessagePtr> messages);
    QCoro::Task<> markAsUnread(std::vector<MessagePtr> messages);
    QCoro::Task<> markMessageAsRead(MessagePtr message);
    QCoro::Task<> markMessageAsUnread(MessagePtr message);
    QCoro::Task<> markAllAsRead();
    /// Marks the opened message read without a status line on success.
    QCoro::Task<> markOpenedMessageRead(MessagePtr message);

    // What a refresh asks before and after it reads the listing.

    /// Store writes begun so far.
    std::uint64_t writesStarted() const { return writesStarted_; }
    bool isWriting() const { return writesInFlight_ > 0; }
    /// Refreshes the view model once the writes now running have ended.
    void refreshAfterWrites() { refreshAfterWrites_ = true; }

private:
    /// Puts a copy of the loaded record at (`mailbox`, `message`) with `isRead` set in its place;
    /// positions stay, so the view model's location map stays valid.
    void setLoadedReadFlag(std::size_t mailbox, std::size_t message, bool isRead);
    void beginWrite();
    void endWrite();

    InboxViewModel& model_;
    // Store writes: a listing read while one ran may predate it, so one more refresh follows.
    int writesInFlight_ = 0;
    std::uint64_t writesStarted_ = 0;
    bool refreshAfterWrites_ = false;
};

} // namespace postlark
