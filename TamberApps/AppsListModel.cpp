// AppsListModel.cpp - the catalogue without the host's own entry, as rows for a list view.
#include "TamberApps/AppsListModel.hpp"

#include "TamberApps/AppIconLoader.hpp"
#include "TamberApps/AppsCatalog.hpp"
#include "TamberApps/ColorFromHex.hpp"
#include "TamberChangelog/MakerEndpoints.hpp"

#include <QColor>
#include <QImage>

#include <utility>

namespace tamber {

AppsListModel::AppsListModel(AppsCatalog& catalog, QString currentApp, PoolRunner runOnPool, QObject* parent)
    : QAbstractListModel(parent), catalog_(catalog), currentApp_(std::move(currentApp)),
      icons_(new AppIconLoader(std::move(runOnPool), this)) {
    entries_ = catalog_.appsExcluding(currentApp_);
    connect(&catalog_, &AppsCatalog::appsChanged, this, &AppsListModel::reload);
    connect(icons_, &AppIconLoader::iconLoaded, this, [this](const QUrl& url) {
        for (std::size_t row = 0; row < entries_.size(); ++row)
            if (entries_[row].icon == url) {
                const QModelIndex changed = index(static_cast<int>(row));
                emit dataChanged(changed, changed, {IconRole});
            }
    });
}

void AppsListModel::reload() {
    beginResetModel();
    entries_ = catalog_.appsExcluding(currentApp_);
    endResetModel();
}

int AppsListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant AppsListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const AppsFeed::Entry& entry = entries_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return entry.name;
    case Qt::AccessibleTextRole:
        return entry.name + QStringLiteral(". ") + entry.subtitle();
    case Qt::ToolTipRole:
        // QToolTip guesses rich text; escaping keeps a name with markup as written. Rich text in a
        // tooltip is wrapped to a narrow box (two words a line), so the one short line is kept whole.
        return QStringLiteral("<qt><p style=\"white-space:pre\">") +
               tr("Open %1 on %2").arg(entry.name, MakerEndpoints::siteDomain()).toHtmlEscaped() +
               QStringLiteral("</p></qt>");
    case SubtitleRole:
        return entry.subtitle();
    case URLRole:
        return entry.url;
    case TintRole: {
        const std::optional<QColor> tint = colorFromHex(entry.color);
        return tint ? *tint : QColor();
    }
    case IconRole:
        return entry.icon ? icons_->icon(*entry.icon) : QImage();
    default:
        return {};
    }
}

} // namespace tamber
