// TamberAppsTab.cpp - the settings tab that lists the maker's other apps.
#include "TamberApps/TamberAppsTab.hpp"

#include "TamberApps/AppsCatalog.hpp"
#include "TamberApps/TamberAppsView.hpp"
#include "TamberChangelog/LinkGate.hpp"
#include "TamberChangelog/MakerEndpoints.hpp"
#include "TamberChangelog/TextStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace tamber {

// The tab only lays out its widgets; the view starts a download when it comes on screen.
TamberAppsTab::TamberAppsTab(AppsCatalog& catalog, QString currentApp, PoolRunner runOnPool, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(tr("Our Apps"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* heading = new QLabel(tr("More from Tarnwright"), this);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(TextStyle::font(heading->font(), TextStyle::headline, QFont::DemiBold));
    layout->addWidget(heading);

    // The feed URL comes from `defaultFeedURL`, which is read once per process. A stretch factor
    // of 1 gives the view all the height the heading and footer leave.
    view_ = new TamberAppsView(catalog, std::move(currentApp), AppsCatalog::defaultFeedURL(),
                               std::move(runOnPool), this);
    layout->addWidget(view_, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 2, 0, 0);
    footer->setSpacing(4);
    auto* note = new QLabel(tr("Every app runs on your computer."), this);
    // The note is plain text, so nothing in it is taken as markup.
    note->setTextFormat(Qt::PlainText);
    // Our own fixed text, so a link in rich text is safe; the click goes through the gate.
    auto* link = new QLabel(
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(MakerEndpoints::siteRoot().toString().toHtmlEscaped(), tr("See them all").toHtmlEscaped()),
        this);
    // Rich text is needed for the anchor. The address and the label are both HTML-escaped above.
    link->setTextFormat(Qt::RichText);
    // With external opening off, QLabel only emits `linkActivated`, so every click goes through
    // `LinkGate`.
    link->setOpenExternalLinks(false);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // This gives screen readers the label's words rather than its markup.
    link->setAccessibleName(tr("See them all"));
    connect(link, &QLabel::linkActivated, this, [](const QString& href) { LinkGate::open(QUrl(href)); });
    TextStyle::makeCaption(*note);
    TextStyle::makeCaption(*link);
    footer->addWidget(note);
    footer->addWidget(link);
    // The stretch keeps the note and the link together at the left edge.
    footer->addStretch();
    layout->addLayout(footer);
}

} // namespace tamber
