// ApplicationIcon.hpp - the program's icon for its windows and its About tab.
#pragma once

#include <QIcon>

namespace postlark {

/// The icon the desktop entry names ("org.postlark.Postlark") from the icon theme, where the package
/// installs it, else the same SVG built into the program, so that a run from the build tree has it
/// too. Set on the application, it becomes every window's icon (on X11 the window's _NET_WM_ICON,
/// which window managers and task switchers show).
///
/// Threading: main thread (needs the application object). Errors: none; never null.
struct ApplicationIcon {
    static constexpr const char* themeName = "org.postlark.Postlark";

    static QIcon icon();
};

} // namespace postlark
