// AppsListModel.hpp - the catalogue without the host's own entry, as rows for a list view.
#pragma once

#include "TamberApps/AppsFeed.hpp"
#include "TamberChangelog/PoolRunner.hpp"

#include <QAbstractListModel>

#include <vector>

namespace tamber {

class AppIconLoader;
class AppsCatalog;

/// One row per catalogue entry other than the host's, in document order, following the catalogue's
/// changes. Rows expose their name (DisplayRole), "name. subtitle" for screen readers
/// (AccessibleTextRole) and an escaped tooltip; the icon is fetched the first time a row asks for it,
/// so only rows that are painted download theirs.
///
/// Threading: main thread. The catalogue must outlive the model.
class AppsListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        SubtitleRole = Qt::UserRole + 1,
        URLRole,  // QUrl
        TintRole, // QColor, invalid when "color" does not parse
        IconRole, // QImage, null while loading or without an icon
    };

    AppsListModel(AppsCatalog& catalog, QString currentApp, PoolRunner runOnPool, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const std::vector<AppsFeed::Entry>& entries() const { return entries_; }

private:
    void reload();

    AppsCatalog& catalog_;
    QString currentApp_;
    std::vector<AppsFeed::Entry> entries_;
    AppIconLoader* icons_;
};

} // namespace tamber
