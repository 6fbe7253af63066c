// ViewerModeTexts.cpp - titles, symbols and help texts of the viewer's modes and preview settings.
#include "window/ViewerModeTexts.hpp"

#include <QCoreApplication>

namespace postlark {

namespace {

// Every shown text goes through the "ViewerModes" translation context, so translations must list
// these strings under that context; symbol names below skip it because they name symbols rather
// than show text.
QString translated(const char* text) {
    return QCoreApplication::translate("ViewerModes", text);
}

} // namespace

// Each switch names every enumerator; the empty return after it runs only for a value outside the
// enumeration, such as a cast integer, and keeps the function from falling off its end.
QString title(MessageViewMode mode) {
    switch (mode) {
    case MessageViewMode::html:
        return translated("HTML");
    case MessageViewMode::text:
        return translated("Text");
    case MessageViewMode::headers:
        return translated("Headers");
    case MessageViewMode::raw:
        return translated("Raw");
    case MessageViewMode::checks:
        return translated("Checks");
    }
    return {};
}

QString label(EmailContentTheme theme) {
    switch (theme) {
    case EmailContentTheme::automatic:
        return translated("Auto");
    case EmailContentTheme::light:
        return translated("Light");
    case EmailContentTheme::dark:
        return translated("Dark");
    }
    return {};
}

// Returned untranslated, as given: these strings are looked up as symbol names, so changing one
// changes which symbol shows.
QString symbolName(EmailContentTheme theme) {
    switch (theme) {
    case EmailContentTheme::automatic:
        return QStringLiteral("circle.lefthalf.filled");
    case EmailContentTheme::light:
        return QStringLiteral("sun.max");
    case EmailContentTheme::dark:
        return QStringLiteral("moon");
    }
    return {};
}

QString helpText(EmailContentTheme theme) {
    switch (theme) {
    case EmailContentTheme::automatic:
        return translated("Preview emails in the system appearance");
    case EmailContentTheme::light:
        return translated("Preview emails in Light Mode");
    case EmailContentTheme::dark:
        return translated("Preview emails in Dark Mode");
    }
    return {};
}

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

// The point widths exist here only as words inside translatable strings; nothing in this function
// ties them to the width the viewport actually uses.
QString helpText(HTMLViewportMode mode) {
    switch (mode) {
    case HTMLViewportMode::mobile:
        return translated("Mobile width (375 pt)");
    case HTMLViewportMode::tablet:
        return translated("Tablet width (768 pt)");
    case HTMLViewportMode::desktop:
        return translated("Full width");
    }
    return {};
}

} // namespace postlark
