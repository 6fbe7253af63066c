// ViewerModeTexts.hpp - titles, symbols and help texts of the viewer's modes and preview settings.
#pragma once

#include "inbox/EmailContentTheme.hpp"
#include "inbox/HTMLViewportMode.hpp"
#include "inbox/LinkOpenBehavior.hpp"
#include "inbox/MessageViewMode.hpp"

#include <QString>

namespace postlark {

// Fixed texts of the three viewer enumerations, for pickers, menus and toolbars. Titles, labels and
// help texts are translatable; symbol names are the window kit's symbol names. Main thread or any.

/// "HTML", "Text", "Headers", "Raw", "Checks".
QString title(MessageViewMode mode);

/// "Auto", "Light", "Dark".
QString label(EmailContentTheme theme);
QString symbolName(EmailContentTheme theme);
/// "Preview emails in the system appearance", "… in Light Mode", "… in Dark Mode".
QString helpText(EmailContentTheme theme);

QString symbolName(HTMLViewportMode mode);
/// The picker button's tooltip and accessible name: "Mobile width (375 pt)", "Tablet width (768 pt)",
/// "Full width".
QString helpText(HTMLViewportMode mode);

} // namespace postlark
