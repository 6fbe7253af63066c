// EmailContentThemeTexts.cpp - labels, symbols and help texts of the preview appearance choices.
#include "window/EmailContentThemeTexts.hpp"

#include <QCoreApplication>

namespace postlark {

namespace {

// Every text here is looked up in the "ViewerModes" translation context, so translation files must
// file these strings under that context.
QString translated(const char* text) {
    return QCoreApplication::translate("ViewerModes", text);
}

} // namespace

QString label(EmailContentTheme theme) {
    switch (theme) {
    case EmailContentTheme::automatic:
        return translated("Auto");
    case EmailContentTheme::light:
        return translated("Light");
    case EmailContentTheme::dark:
        return translated("Dark");
    }
    // Reached only for a value outside the three enumerators, which gets an empty label.
    return {};
}

// Symbol names are lookup keys for the widget kit and are returned untranslated.
QString symbolName(EmailContentTheme theme) {
    switch (theme) {
    case EmailContentTheme::automatic:
        return QStringLiteral("circle.lefthalf.filled");
    case EmailContentTheme::light:
        return QStringLiteral("sun.max");
    case EmailContentTheme::dark:
        return QStringLiteral("moon");
    }
    // Same fallback as the label: an unknown value gives an empty name.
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

} // namespace postlark
