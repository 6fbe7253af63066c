// TamberAppsMenu.hpp - the "Other Apps" menu: one item per app, then the maker's site.
#pragma once

#include <QMenu>
#include <QString>

namespace tamber {

class AppsCatalog;

/// One item per catalogue entry other than the host's (choosing it opens the entry's page, http and
/// https only), a separator whenever the catalogue holds any entry, then "Visit Tarnwright Website".
/// Rebuilt on every change of the catalogue; it never starts a download and shows no load state.
/// Names are plain menu text: "&" is doubled (no mnemonic) and tabs and line breaks become spaces
/// (a tab would start a shortcut label).
///
/// Threading: main thread. The catalogue must outlive the menu.
class TamberAppsMenu : public QMenu {
    Q_OBJECT

public:
    TamberAppsMenu(AppsCatalog& catalog, QString currentApp, const QString& title, QWidget* parent = nullptr);

    /// `name` as a menu item's text.
    static QString menuText(QString name);

private:
    void rebuild();

    AppsCatalog& catalog_;
    QString currentApp_;
};

} // namespace tamber
