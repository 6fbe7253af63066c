// MessageViewModeTexts.cpp - the titles of the viewer's modes.
#include "viewer/detail/MessageViewModeTexts.hpp"

#include <QCoreApplication>

namespace postlark {

namespace {

// Every title is looked up in the "ViewerModes" translation context.
QString translated(const char* text) {
    return QCoreApplication::translate("ViewerModes", text);
}

} // namespace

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
    // This line is reached only for a value that is not one of the five enumerators, and it gives
    // an empty title.
    return {};
}

} // namespace postlark
