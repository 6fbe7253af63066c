// MessageViewModeTexts.hpp - the titles of the viewer's modes.
#pragma once

#include "inbox/MessageViewMode.hpp"

#include <QString>

namespace postlark {

// Fixed texts of the viewer's modes, for the mode bar and the View menu. Titles are translatable.
// Main thread or any.

/// "HTML", "Text", "Headers", "Raw", "Checks".
QString title(MessageViewMode mode);

} // namespace postlark
