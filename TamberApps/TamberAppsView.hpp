// TamberAppsView.hpp - the maker's other apps as a list, with progress and error states.
#pragma once

#include "TamberChangelog/AppearanceCancel.hpp"
#include "TamberChangelog/PoolRunner.hpp"

#include <QStackedWidget>
#include <QUrl>

class QLabel;
class QListView;

namespace tamber {

class AppsCatalog;
class AppsListModel;

/// Shows the catalogue without the host's entry. On every change of the catalogue it picks its
/// page: the list when it has rows, else the error block when the catalogue has a load error, else
/// the progress indicator. Each time it comes on screen it asks the catalogue for a fresh download
/// (none starts while one is under way); leaving the screen cancels the download it started, which
/// counts as a failure. A row opens its entry's page when clicked or activated by keyboard, http and
/// https only.
///
/// Threading: main thread. The catalogue must outlive the view; `runOnPool` serves the icons.
class TamberAppsView : public QStackedWidget {
    Q_OBJECT

public:
    enum class Page { list, error, progress };

    TamberAppsView(AppsCatalog& catalog, QString currentApp, QUrl feedURL, PoolRunner runOnPool,
                   QWidget* parent = nullptr);
    ~TamberAppsView() override;

    Page page() const;
    QListView* list() const { return list_; }
    AppsListModel* model() const { return model_; }
    /// The error block's sentence (the catalogue's load error).
    QString errorText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void choosePage();

    AppsCatalog& catalog_;
    QUrl feedURL_;
    AppearanceCancel appearance_;
    AppsListModel* model_;
    QListView* list_;
    QWidget* errorPage_;
    QLabel* errorLabel_;
    QWidget* progressPage_;
};

} // namespace tamber
