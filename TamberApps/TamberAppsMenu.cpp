// TamberAppsMenu.cpp - the "Other Apps" menu: one item per app, then the maker's site.
#include "TamberApps/TamberAppsMenu.hpp"

#include "TamberApps/AppsCatalog.hpp"
#include "TamberChangelog/LinkGate.hpp"
#include "TamberChangelog/MakerEndpoints.hpp"
#include "TamberChangelog/TextStyle.hpp"

#include <utility>

namespace tamber {

// The menu is built at once from whatever the catalogue holds (possibly the cached list) and
// rebuilt on each `appsChanged`.
TamberAppsMenu::TamberAppsMenu(AppsCatalog& catalog, QString currentApp, const QString& title,
                               QWidget* parent)
    : QMenu(title, parent), catalog_(catalog), currentApp_(std::move(currentApp)) {
    connect(&catalog_, &AppsCatalog::appsChanged, this, &TamberAppsMenu::rebuild);
    rebuild();
}

QString TamberAppsMenu::menuText(QString name) {
    // Line breaks are handled first, then ampersands: "Salt & Pepper" becomes "Salt && Pepper",
    // which shows a single "&".
    return TextStyle::singleLine(std::move(name)).replace(QLatin1Char('&'), QLatin1String("&&"));
}

void TamberAppsMenu::rebuild() {
    // This removes the previous items, so a rebuild never duplicates entries.
    clear();
    for (const AppsFeed::Entry& entry : catalog_.appsExcluding(currentApp_)) {
        QAction* action = addAction(menuText(entry.name));
        // The URL is captured by value, so the item does not depend on the temporary list it came
        // from.
        connect(action, &QAction::triggered, this, [url = entry.url] { LinkGate::open(url); });
    }
    // The test uses the full list, not the filtered one. A catalogue holding only the host's own
    // entry still gets a separator above the website item.
    if (!catalog_.apps().empty())
        addSeparator();
    QAction* website = addAction(tr("Visit Tarnwright Website"));
    connect(website, &QAction::triggered, this, [] { MakerEndpoints::openWebsite(); });
}

} // namespace tamber
