// TamberAppsView.cpp - the maker's other apps as a list, with progress and error states.
#include "TamberApps/TamberAppsView.hpp"

#include "TamberApps/AppRowDelegate.hpp"
#include "TamberApps/AppsCatalog.hpp"
#include "TamberApps/AppsListModel.hpp"
#include "TamberChangelog/LinkGate.hpp"
#include "TamberChangelog/MakerEndpoints.hpp"
#include "TamberChangelog/TextStyle.hpp"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

namespace tamber {

namespace {

// An invalid index is ignored, for example when a key is pressed before any row is current.
void openRow(const QModelIndex& index) {
    if (index.isValid())
        LinkGate::open(index.data(AppsListModel::URLRole).toUrl());
}

/// The list: hover follows the mouse, and Return, Enter or Space opens the current row (a click
/// opens the clicked one), since `activated` would also fire on a double click.
class AppsListView final : public QListView {
public:
    explicit AppsListView(QWidget* parent) : QListView(parent) {
        // Mouse tracking and `WA_Hover` let the delegate see which row the pointer is over without
        // a button being held.
        setMouseTracking(true);
        viewport()->setAttribute(Qt::WA_Hover);
        setUniformItemSizes(true);
        setSpacing(5);
        setFrameShape(QFrame::NoFrame);
        // No row is ever selected. Opening is driven by clicks and keys alone.
        setSelectionMode(QAbstractItemView::NoSelection);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        viewport()->setAutoFillBackground(false);
        // A single click opens the row. `activated` is not used, because a double click would also
        // fire it.
        connect(this, &QListView::clicked, this, &openRow);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        // These keys are consumed, so they never reach the base class. Every other key keeps the
        // default navigation.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            openRow(currentIndex());
            return;
        }
        QListView::keyPressEvent(event);
    }
};

} // namespace

TamberAppsView::TamberAppsView(AppsCatalog& catalog, QString currentApp, QUrl feedURL, PoolRunner runOnPool,
                               QWidget* parent)
    : QStackedWidget(parent), catalog_(catalog), feedURL_(std::move(feedURL)) {
    setAccessibleName(tr("Other apps"));
    // The model drops the host's own entry and uses `runOnPool` for icon downloads.
    model_ = new AppsListModel(catalog_, std::move(currentApp), std::move(runOnPool), this);
    list_ = new AppsListView(this);
    list_->setAccessibleName(tr("Apps"));
    list_->setModel(model_);
    // The delegate is parented to the list, so it is deleted with it.
    list_->setItemDelegate(new AppRowDelegate(list_));

    errorPage_ = new QWidget(this);
    auto* errorLayout = new QVBoxLayout(errorPage_);
    errorLayout->setContentsMargins(0, 24, 0, 24);
    errorLayout->setSpacing(10);
    auto* symbol = new QLabel(errorPage_);
    // The theme's network icon is used when present, else the style's warning icon.
    symbol->setPixmap(
        QIcon::fromTheme(QStringLiteral("network-error"), style()->standardIcon(QStyle::SP_MessageBoxWarning))
            .pixmap(28, 28));
    symbol->setAccessibleName(tr("Network error"));
    auto* headline = new QLabel(tr("Couldn't load the app list"), errorPage_);
    headline->setTextFormat(Qt::PlainText);
    headline->setAlignment(Qt::AlignCenter);
    errorLabel_ = new QLabel(errorPage_);
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setWordWrap(true);
    errorLabel_->setAlignment(Qt::AlignCenter);
    TextStyle::makeCaption(*errorLabel_);
    QString siteText = tr("See them at %1").arg(MakerEndpoints::siteDomain());
    // The ampersand is doubled so the button shows it literally instead of making a mnemonic. The
    // accessible name keeps the undoubled text.
    auto* siteButton = new QPushButton(siteText.replace(QLatin1Char('&'), QLatin1String("&&")), errorPage_);
    siteButton->setFlat(true);
    siteButton->setCursor(Qt::PointingHandCursor);
    siteButton->setAccessibleName(tr("See them at %1").arg(MakerEndpoints::siteDomain()));
    QPalette linkPalette = siteButton->palette();
    // The button text takes the palette's link colour, so the flat button reads as a link.
    linkPalette.setColor(QPalette::ButtonText, linkPalette.color(QPalette::Link));
    siteButton->setPalette(linkPalette);
    connect(siteButton, &QPushButton::clicked, this, [] { MakerEndpoints::openWebsite(); });
    errorLayout->addWidget(symbol, 0, Qt::AlignHCenter);
    errorLayout->addWidget(headline);
    errorLayout->addWidget(errorLabel_);
    errorLayout->addWidget(siteButton, 0, Qt::AlignHCenter);
    errorLayout->addStretch();

    progressPage_ = new QWidget(this);
    progressPage_->setMinimumHeight(120);
    auto* progressLayout = new QVBoxLayout(progressPage_);
    auto* spinner = new QProgressBar(progressPage_);
    // A 0–0 range makes the bar an indeterminate busy indicator.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(80);
    spinner->setAccessibleName(tr("Loading the app list"));
    progressLayout->addWidget(spinner, 0, Qt::AlignCenter);

    // The pages sit in a fixed order: list, error, then progress. `page()` tells them apart by
    // widget, not index.
    addWidget(list_);
    addWidget(errorPage_);
    addWidget(progressPage_);
    // The pages not shown stay in the accessibility tree; nothing on them may be pressed from there.
    connect(this, &QStackedWidget::currentChanged, this, [this] {
        // Only the shown page stays enabled. Controls on hidden pages cannot be triggered through
        // accessibility.
        for (int page = 0; page < count(); ++page)
            widget(page)->setEnabled(widget(page) == currentWidget());
    });
    // A new list or a changed error both re-run the page choice.
    connect(&catalog_, &AppsCatalog::appsChanged, this, &TamberAppsView::choosePage);
    connect(&catalog_, &AppsCatalog::loadErrorChanged, this, &TamberAppsView::choosePage);
    // The first page is chosen from what the catalogue already holds, such as the cached list.
    choosePage();
}

TamberAppsView::~TamberAppsView() = default;

TamberAppsView::Page TamberAppsView::page() const {
    if (currentWidget() == list_)
        return Page::list;
    return currentWidget() == errorPage_ ? Page::error : Page::progress;
}

QString TamberAppsView::errorText() const {
    return errorLabel_->text();
}

void TamberAppsView::choosePage() {
    // Rows take precedence over any error, so a stale list stays visible.
    if (model_->rowCount() > 0) {
        setCurrentWidget(list_);
        return;
    }
    // The label is refreshed on every choice, so it always shows the current sentence.
    if (const std::optional<QString>& error = catalog_.loadError()) {
        errorLabel_->setText(*error);
        errorLabel_->setAccessibleName(*error);
        setCurrentWidget(errorPage_);
        return;
    }
    // With no rows and no error, a download is assumed to be pending.
    setCurrentWidget(progressPage_);
}

void TamberAppsView::showEvent(QShowEvent* event) {
    QStackedWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window.
    // Only shows the application makes, such as switching to this tab, start a download.
    if (event->spontaneous())
        return;
    // `start` replaces the previous flag. If the catalogue declines because a download is already
    // running, this flag goes unused.
    catalog_.refresh(feedURL_, {}, appearance_.start());
}

void TamberAppsView::hideEvent(QHideEvent* event) {
    QStackedWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Setting the flag ends the download this view started. The catalogue records it as a failure,
    // which shows an error only while the list is empty.
    appearance_.cancel();
}

} // namespace tamber
