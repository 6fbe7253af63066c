// HTMLViewportModeTexts.cpp - symbols and help texts of the HTML preview's widths.
#include "viewer/html/HTMLViewportModeTexts.hpp"

#include <QCoreApplication>

namespace postlark {

// Each mode maps to the widget kit symbol that the picker draws on its button. The switch has no
// default, so a value outside the three modes falls through to the empty string.
QString symbolName(HTMLViewportMode mode) {
    switch (mode) {
    case HTMLViewportMode::mobile:
        return QStringLiteral("iphone");
    case HTMLViewportMode::tablet:
        return QStringLiteral("ipad");
    case HTMLViewportMode::desktop:
        return QStringLiteral("desktopcomputer");
    }
    return {};
}

// This text is both the tooltip and the accessible name, translated in the "ViewerModes" context.
// An unknown mode gives an empty text.
QString helpText(HTMLViewportMode mode) {
    switch (mode) {
    case HTMLViewportMode::mobile:
        return QCoreApplication::translate("ViewerModes", "Mobile width (375 pt)");
    case HTMLViewportMode::tablet:
        return QCoreApplication::translate("ViewerModes", "Tablet width (768 pt)");
    case HTMLViewportMode::desktop:
        return QCoreApplication::translate("ViewerModes", "Full width");
    }
    return {};
}

} // namespace postlark
