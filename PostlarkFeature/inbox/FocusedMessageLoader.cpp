// FocusedMessageLoader.cpp - the focused message's load, started once per focus change for every view.
#include "inbox/FocusedMessageLoader.hpp"

#include "inbox/InboxViewModel.hpp"
#include "model/EmailMessage.hpp"

#include <utility>

namespace postlark {

FocusedMessageLoader::FocusedMessageLoader(InboxViewModel& model) : QObject(&model), model_(model) {}

void FocusedMessageLoader::attach(QObject* view) {
    if (!view || !views_.insert(view).second)
        return;
    connect(view, &QObject::destroyed, this, [this, view] { detach(view); });
    if (views_.size() > 1)
        return;
    // Connected when the first view attaches, not at construction: the reactions of that window's own
    // columns, connected before, run before the load starts.
    lastFocused_ = openedID();
    watching_ = connect(&model_, &InboxViewModel::selectedMessageIDChanged, this,
                        &FocusedMessageLoader::focusDidChange);
}

void FocusedMessageLoader::detach(QObject* view) {
    if (views_.erase(view) && views_.empty())
        disconnect(watching_);
}

std::optional<UUID> FocusedMessageLoader::openedID() const {
    if (const std::optional<UUID>& focused = model_.selectedMessageID())
        return focused;
    const std::vector<MessagePtr>& shown = model_.currentMessages();
    return shown.empty() ? std::nullopt : std::optional<UUID>(shown.front()->id);
}

void FocusedMessageLoader::focusDidChange() {
    // A change in place emits even when the value stayed; only another message loads. Without a
    // focus the first listed message opens, so focusing that one next (as a list does once it shows
    // a newly chosen mailbox) loads nothing again.
    const std::optional<UUID> opened = openedID();
    if (opened == lastFocused_)
        return;
    lastFocused_ = opened;
    if (start_)
        start_();
    else
        model_.loadSelectedMessage(); // runs on by itself
}

} // namespace postlark
