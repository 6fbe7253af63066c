// ArrivalAlerts.hpp - new mail taken into the inbox state, and the alerts it raises: sound, notification
// and launcher badge.
#pragma once

#include "inbox/ArrivalBatch.hpp"
#include "inbox/DesktopServices.hpp"
#include "model/EmailMessage.hpp"

#include <qcoro/qcorotask.h>

#include <string>
#include <vector>

namespace postlark {

class InboxViewModel;

/// Takes captured messages into the view model's loaded mailboxes without reloading the store, keeps
/// the selection sensible, and alerts the user: the new-mail sound, a desktop notification and the
/// unread count on the launcher. Arrivals that come close together are taken in as one batch (one
/// merge, one sound, one notification, one badge update).
///
/// Threads: main thread only. The backend's arrival handler hands each message over on the main
/// thread; drains run from the Qt loop. Coroutines hold a QPointer to the view model and end without
/// touching anything once it is gone.
///
/// Ownership: owned by the view model, whose state (`mailboxes`, the selection, `playSoundOnNewMail`)
/// it reads and writes; holds the arrivals waiting for the next drain. The desktop services are
/// borrowed and outlive the view model; the notifier's callbacks hold nothing of the view model.
///
/// Errors: nothing throws to the caller. A missing sound, an unauthorised or failed notification is
/// logged; outside an installed app no notification and no badge change happen.
class ArrivalAlerts {
public:
    ArrivalAlerts(InboxViewModel& model, DesktopServices services);
    ArrivalAlerts(const ArrivalAlerts&) = delete;
    ArrivalAlerts& operator=(const ArrivalAlerts&) = delete;

    /// Queues a captured message for the next drain, scheduling one when none is pending.
    void queueArrival(const MessagePtr& message);
    /// Puts an arrived message into the loaded mailboxes, keeps the selection sensible, loads it when
    /// focused, then sound, notification and badge.
    QCoro::Task<> handleIncoming(MessagePtr message);
    /// Inserts the message into its mailbox in date order (or a new mailbox); a message already
    /// loaded is left alone.
    void insertIncoming(const MessagePtr& message);
    /// Inserts a new mailbox in the sidebar's order (the Trash last).
    void insertMailbox(std::string name, std::vector<MessagePtr> messages);
    /// Posts the new-mail notification (installed app only); returns at once.
    void postNewMailNotification(const EmailMessage& message);
    /// Counts the unread loaded messages, logs the count and sets the launcher badge.
    void updateLauncherBadge();

private:
    void scheduleArrivalDrain();
    QCoro::Task<> drainArrivals();
    /// `handleIncoming` for several arrivals at once: one merge, one alert, the last one notified.
    QCoro::Task<> handleIncomingBatch(std::vector<MessagePtr> batch);
    void insertIncomingBatch(const std::vector<MessagePtr>& batch);

    InboxViewModel& model_;
    DesktopServices services_;
    // Arrivals waiting for the next drain.
    ArrivalBatch batch_;
};

} // namespace postlark
