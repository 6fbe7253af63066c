// ApplicationIcon.cpp - the program's icon for its windows and its About tab.
#include "shell/ApplicationIcon.hpp"

// The SVG lives in a static library's resource, which the linker keeps only when something refers
// to it; this reference does (and it must stand outside any namespace).
static void initApplicationIconResource() {
    Q_INIT_RESOURCE(ApplicationIcon);
}

namespace postlark {

QIcon ApplicationIcon::icon() {
    static const bool initialised = (initApplicationIconResource(), true);
    (void)initialised;
    return QIcon::fromTheme(QString::fromLatin1(themeName),
                            QIcon(QStringLiteral(":/application/org.postlark.Postlark.svg")));
}

} // namespace postlark
