// EmailContentThemeTexts.hpp - labels, symbols and help texts of the preview appearance choices.
#pragma once

#include "inbox/EmailContentTheme.hpp"

#include <QString>

namespace postlark {

// Fixed texts of the preview appearance, for the toolbar's appearance button and menu. Labels and
// help texts are translatable; symbol names are the widget kit's symbol names. Main thread or any.

/// "Auto", "Light", "Dark".
QString label(EmailContentTheme theme);
QString symbolName(EmailContentTheme theme);
/// "Preview emails in the system appearance", "… in Light Mode", "… in Dark Mode".
QString helpText(EmailContentTheme theme);

} // namespace postlark
