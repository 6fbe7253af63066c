// MessageDetailPane.hpp - what the detail column needs of the view that shows one message.
#pragma once

#include "model/EmailMessage.hpp"

class QWidget;

namespace postlark {

/// The message view of the detail column. The message viewer implements it; until then the window
/// uses `MessageDetailStandIn`. One pane stays in the column for the life of the window and is handed
/// each newly selected message (and each new value of the same message, such as after it was marked
/// read), so its own view state carries over from message to message unless it resets it.
///
/// Threading: main thread. Ownership: `widget()` is a child of the column that placed it, which
/// deletes it; an implementation that is a QWidget itself answers `this`. Errors: `show` never
/// throws; a pane that reads the full record does so off the main thread and reports failures itself.
class MessageDetailPane {
public:
    virtual ~MessageDetailPane() = default;

    /// The widget the column places on its message page.
    virtual QWidget* widget() = 0;
    /// Shows `message` (never null), replacing what was shown.
    virtual void show(const MessagePtr& message) = 0;
};

} // namespace postlark
