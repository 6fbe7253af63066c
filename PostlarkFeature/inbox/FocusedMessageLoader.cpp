// FocusedMessageLoader.cpp - the focused message's load, started once per focus change for every view.
#include "inbox/FocusedMessageLoader.hpp"

#include "inbox/InboxViewModel.hpp"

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
    lastFocused_ = model_.selectedMessageID();
    watching_ = connect(&model_, &InboxViewModel::selectedMessageIDChanged, this,
                        &FocusedMessageLoader::focusDidChange);
}

void FocusedMessageLoader::detach(QObject* view) {
    if (views_.erase(view) && views_.empty())
        disconnect(watching_);
}

void FocusedMessageLoader::focusDidChange() {
    // A change in place emits even when the value stayed; only a different value loads.
    if (model_.selectedMessageID() == lastFocused_)
        return;
    lastFocused_ = model_.selectedMessageID();
    if (start_)
        start_();
    else
        model_.loadSelectedMessage(); // runs on by itself
}

} // namespace postlark
