// HTMLViewportModeTexts.hpp - symbols and help texts of the HTML preview's widths.
#pragma once

#include "inbox/HTMLViewportMode.hpp"

#include <QString>

namespace postlark {

// Fixed texts of the preview widths, for the viewport picker. Help texts are translatable; symbol
// names are the widget kit's symbol names. Main thread or any.

QString symbolName(HTMLViewportMode mode);
/// The picker button's tooltip and accessible name: "Mobile width (375 pt)", "Tablet width (768 pt)",
/// "Full width".
QString helpText(HTMLViewportMode mode);

} // namespace postlark
