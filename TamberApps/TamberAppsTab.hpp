// TamberAppsTab.hpp - the settings tab that lists the maker's other apps.
#pragma once

#include "TamberChangelog/PoolRunner.hpp"

#include <QWidget>

namespace tamber {

class AppsCatalog;
class TamberAppsView;

/// A heading, the catalogue list (from `AppsCatalog::defaultFeedURL`) and a footer that links to the
/// maker's site. Threading: main thread. The catalogue must outlive the tab.
class TamberAppsTab : public QWidget {
    Q_OBJECT

public:
    TamberAppsTab(AppsCatalog& catalog, QString currentApp, PoolRunner runOnPool, QWidget* parent = nullptr);

    TamberAppsView* appsView() const { return view_; }

private:
    TamberAppsView* view_;
};

} // namespace tamber
