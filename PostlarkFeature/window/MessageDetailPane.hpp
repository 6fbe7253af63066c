// MessageDetailPane.hpp - the main window's third column, as the window sees it.
#pragma once

#include "model/EmailMessage.hpp"

namespace postlark {

/// What the main window hands the selected message to. The window calls `show` with the listing
/// record of the message to show (it carries no bodies) each time the selection or that record
/// changes, and with nullptr when nothing is selected. Main thread; the window owns the pane.
class MessageDetailPane {
public:
    virtual ~MessageDetailPane() = default;

    virtual void show(const MessagePtr& message) = 0;
};

} // namespace postlark
