// AppsViewsTest.cpp - the catalogue's list view states, rows, icons, settings tab and menu.
#include "TamberApps/AppIconLoader.hpp"
#include "TamberApps/AppRowDelegate.hpp"
#include "TamberApps/AppsCache.hpp"
#include "TamberApps/AppsCatalog.hpp"
#include "TamberApps/AppsListModel.hpp"
#include "TamberApps/TamberAppsMenu.hpp"
#include "TamberApps/TamberAppsTab.hpp"
#include "TamberApps/TamberAppsView.hpp"

#include "TamberChangelog/MakerEndpoints.hpp"

#include "support/LocalHTTPServer.hpp"
#include "support/TamberTestSupport.hpp"
#include "support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>

namespace {

using postlark::LocalHTTPServer;
using postlark::testing::DeferredPool;
using postlark::testing::inlinePool;
using postlark::testing::processEventsUntil;
using postlark::testing::saveScreenshot;
using postlark::testing::TemporaryDirectory;
using tamber::AppsCatalog;
using tamber::TamberAppsView;

// Encodes a solid-colour image of the given size in the Qt image format named by format, and
// returns the encoded bytes as a std::string. Tests use it both to serve real image data and to
// feed the icon decoder PNG, JPEG or BMP input.
std::string pngBytes(QSize size, const char* format = "png") {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(0x2f, 0x6f, 0xde));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

/// A catalogue server: "/apps.json" as set by the test, "/icon.png" a 96-pixel PNG.
class CatalogueServer {
public:
    // The handler answers "/icon.png" with a fixed 96 by 64 PNG without taking the lock, because
    // that reply never changes. Every other path gets a copy of body_ taken under mutex_, which
    // keeps those reads apart from setBody calls made on the test's thread.
    CatalogueServer()
        : server_([this](const LocalHTTPServer::Request& request) {
              if (request.target == "/icon.png")
                  return LocalHTTPServer::Reply::withStatus(200, pngBytes(QSize(96, 64)));
              std::lock_guard lock(mutex_);
              return LocalHTTPServer::Reply::withStatus(200, body_);
          }) {}
    // Replaces the body that later requests receive. Requests already answered keep the body they
    // were given.
    void setBody(std::string body) {
        std::lock_guard lock(mutex_);
        body_ = std::move(body);
    }
    // Joins the loopback host, the server's port and path, so path must begin with a slash.
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.port()).arg(QLatin1String(path));
    }

private:
    std::mutex mutex_;
    // Starts as text that cannot decode, so a catalogue's first refresh against a fresh server
    // ends in an error until setBody installs a real catalogue.
    std::string body_ = "not json";
    // Declared after mutex_ and body_, so it is destroyed before them and its handler cannot run
    // against members that are already gone.
    LocalHTTPServer server_;
};

// Builds a catalogue of three entries. The first has the host's own slug, which the views leave
// out. The second has markup and an ampersand in its name, an empty tagline, a long description,
// an icon at iconURL and a valid colour. The third has a tab in its tagline and a colour that does
// not parse. The remaining two rows keep their catalogue order, so row 0 is Quill and row 1 is
// Ledger.
std::string catalogueWith(const QString& iconURL) {
    return QStringLiteral(R"({"schema":1,"apps":[
        {"slug":"postlark","name":"Postlark","url":"https://tarnwright.com/postlark"},
        {"slug":"quill","name":"Quill & <b>Ink</b>","tagline":"","description":"Notes that write themselves, with a long description that has to wrap onto a second line and then be cut off at the end of it","url":"https://tarnwright.com/quill","icon":"%1","color":"#E07B00"},
        {"slug":"ledger","name":"Ledger","tagline":"Books\tbalanced","url":"https://tarnwright.com/ledger","color":"nonsense"}]})")
        .arg(iconURL)
        .toStdString();
}

// Counts a refresh as settled once loading ends, whether it succeeded or failed, so the same wait
// serves both the error case and the list case.
bool settled(const AppsCatalog& catalog) {
    return !catalog.isLoading();
}

TEST(TamberAppsViewTest, ProgressThenErrorThenListAsTheCatalogueChanges) {
    CatalogueServer server;
    AppsCatalog catalog({inlinePool(), {}});
    const QUrl feed(server.url("/apps.json"));
    TamberAppsView view(catalog, "postlark", feed, inlinePool());
    view.resize(460, 360);
    // Nothing has been downloaded before the first show, so the view starts on the progress page.
    EXPECT_EQ(view.page(), TamberAppsView::Page::progress);
    saveScreenshot(view, "apps-progress");

    view.show(); // starts a refresh; the server answers with a body that does not decode
    // The download itself runs at once on the inline pool, but its outcome reaches the view
    // through events, so the test pumps the loop until loading ends.
    ASSERT_TRUE(processEventsUntil([&] { return settled(catalog); }));
    EXPECT_EQ(view.page(), TamberAppsView::Page::error);
    // The error page shows the catalogue's own loadError text unchanged.
    EXPECT_EQ(view.errorText(), *catalog.loadError());
    saveScreenshot(view, "apps-error");

    server.setBody(catalogueWith(server.url("/icon.png")));
    // Hiding and then showing again starts a second download, and this time the server returns the
    // valid catalogue.
    view.hide();
    view.show(); // each appearance downloads again
    ASSERT_TRUE(processEventsUntil([&] { return catalog.hasLoaded(); }));
    EXPECT_EQ(view.page(), TamberAppsView::Page::list);
    // Three entries decode, but the host's own slug is dropped, which leaves two rows.
    EXPECT_EQ(view.model()->rowCount(), 2);
    // Icons arrive after the list. Row 0 is the only row with an icon URL, and its IconRole image
    // stays null until "/icon.png" has been fetched and decoded.
    ASSERT_TRUE(processEventsUntil([&] {
        return !view.model()->index(0).data(tamber::AppsListModel::IconRole).value<QImage>().isNull();
    }));
    saveScreenshot(view, "apps-list");
}

TEST(TamberAppsViewTest, OnlyTheHostInTheCatalogueKeepsTheProgressIndicator) {
    TemporaryDirectory folder;
    // The cache holds only the host, under the slug "PostLark". That it is still excluded shows
    // that slugs are compared without regard to case.
    const QString cache = QString::fromStdString((folder.path() / "tamber-apps.json").string());
    tamber::AppsCache::save(cache,
                            R"({"schema":1,"apps":[{"slug":"PostLark","name":"P","url":"https://a.b"}]})");
    AppsCatalog catalog({inlinePool(), cache});
    // The view is never shown, so no download starts, and the unreachable address on port 1 is
    // never contacted.
    TamberAppsView view(catalog, "postlark", QUrl("http://127.0.0.1:1/"), inlinePool());
    // A catalogue with no app other than the host leaves the view on progress rather than showing
    // an empty list.
    EXPECT_EQ(view.page(), TamberAppsView::Page::progress);
    tamber::TamberAppsMenu menu(catalog, "postlark", "Other Apps");
    // A loaded catalogue that holds only the host gives the menu a separator followed by the
    // website action.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_TRUE(menu.actions()[0]->isSeparator());
    EXPECT_EQ(menu.actions()[1]->text(), "Visit Tarnwright Website");
}

TEST(TamberAppsViewTest, HidingCancelsTheDownloadItStarted) {
    // The DeferredPool queues jobs instead of running them, so the download started by show is
    // still pending when hide cancels it.
    DeferredPool pool;
    AppsCatalog catalog({pool.runner(), {}});
    TamberAppsView view(catalog, "postlark", QUrl("http://127.0.0.1:1/"), inlinePool());
    view.show();
    ASSERT_EQ(pool.jobs.size(), 1u);
    view.hide();
    // The queued job runs only after hide. It sees the cancellation and fails with the cancelled
    // sentence, which the view then shows as an error.
    pool.runAll();
    ASSERT_TRUE(processEventsUntil([&] { return settled(catalog); }));
    EXPECT_EQ(catalog.loadError(), QString("The download was cancelled."));
    EXPECT_EQ(view.page(), TamberAppsView::Page::error);
}

TEST(AppsListModelTest, RowsExposeTheirTextsPlainly) {
    TemporaryDirectory folder;
    const QString cache = QString::fromStdString((folder.path() / "tamber-apps.json").string());
    tamber::AppsCache::save(cache, catalogueWith("file:///etc/icon.png"));
    AppsCatalog catalog({inlinePool(), cache});
    DeferredPool icons;
    tamber::AppsListModel model(catalog, "postlark", icons.runner());
    // Warning mode reports violations of the item-model contract as warnings, so they are logged
    // rather than ending the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex quill = model.index(0);
    // DisplayRole returns the name as written. The markup stays text and the ampersand stays
    // single.
    EXPECT_EQ(quill.data(Qt::DisplayRole).toString(), "Quill & <b>Ink</b>");
    EXPECT_TRUE(
        quill.data(Qt::AccessibleTextRole).toString().startsWith("Quill & <b>Ink</b>. Notes that write"));
    // The tooltip escapes the name into HTML and wraps it, together with the site domain, in a
    // paragraph with white-space:pre. That keeps it rich text while stopping it from breaking into
    // short lines.
    const QString toolTip = quill.data(Qt::ToolTipRole).toString();
    EXPECT_EQ(toolTip, "<qt><p style=\"white-space:pre\">Open Quill &amp; &lt;b&gt;Ink&lt;/b&gt; on " +
                           tamber::MakerEndpoints::siteDomain() + "</p></qt>");
    // Laid out as QToolTip lays it out: one line, not a column of two-word lines.
    QLabel tip;
    tip.setWordWrap(Qt::mightBeRichText(toolTip));
    tip.setText(toolTip);
    // A height below two line spacings means the tooltip was laid out as a single line.
    EXPECT_LT(tip.sizeHint().height(), 2 * tip.fontMetrics().lineSpacing());
    // "#E07B00" becomes this colour. Ledger's colour, "nonsense", gives an invalid QColor, which
    // means the row has no tint.
    EXPECT_EQ(quill.data(tamber::AppsListModel::TintRole).value<QColor>(), QColor(0xE0, 0x7B, 0x00));
    EXPECT_FALSE(model.index(1).data(tamber::AppsListModel::TintRole).value<QColor>().isValid());
    // A file: icon is never fetched; it stays the placeholder.
    EXPECT_TRUE(quill.data(tamber::AppsListModel::IconRole).value<QImage>().isNull());
    // Not even a deferred job is queued for a file: icon URL; a file: address is refused before
    // any work is scheduled.
    EXPECT_TRUE(icons.jobs.empty());
}

TEST(AppRowDelegateTest, HoverShowsTheBorderAndBrightensTheArrow) {
    TemporaryDirectory folder;
    const QString cache = QString::fromStdString((folder.path() / "tamber-apps.json").string());
    tamber::AppsCache::save(cache, catalogueWith("file:///none.png"));
    AppsCatalog catalog({inlinePool(), cache});
    tamber::AppsListModel model(catalog, "postlark", inlinePool());
    tamber::AppRowDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 400, 80);
    option.palette = QPalette(Qt::white);
    option.palette.setColor(QPalette::Base, Qt::white);
    option.font = QFont();
    // Paints row 0 into a fresh white 400 by 80 image, with or without State_MouseOver, so the two
    // renders differ only in hover state.
    auto render = [&](bool hovering) {
        QImage image(400, 80, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem state = option;
        state.state = QStyle::State_Enabled | (hovering ? QStyle::State_MouseOver : QStyle::State_None);
        delegate.paint(&painter, state, model.index(0));
        return image;
    };
    const QImage idle = render(false);
    const QImage hovered = render(true);
    // Samples the middle of the row's top edge, where a border would be drawn.
    EXPECT_EQ(idle.pixelColor(200, 0), QColor(Qt::white));                 // no border at rest
    EXPECT_NE(hovered.pixelColor(200, 0), QColor(Qt::white));              // the tinted border
    // Places the arrow tip one pixel inside the right padding and 5 pixels above the vertical
    // middle of the 80-pixel row.
    const QPoint arrow(400 - tamber::AppRowDelegate::padding - 1, 40 - 5); // the arrow's tip area
    // Sums, over an 11 by 13 area around the tip, how far each pixel's blue channel falls below
    // 255. Against a white background, a larger sum means a stronger arrow.
    int idleInk = 0, hoverInk = 0;
    for (int x = arrow.x() - 10; x <= arrow.x(); ++x)
        for (int y = arrow.y() - 2; y <= arrow.y() + 10; ++y) {
            idleInk += 255 - idle.pixelColor(x, y).blue();
            hoverInk += 255 - hovered.pixelColor(x, y).blue();
        }
    EXPECT_GT(hoverInk, idleInk);
}

TEST(AppRowDelegateTest, ALoadedIconIsRoundedLikeThePlaceholder) {
    // A bare QStandardItemModel supplies only DisplayRole and IconRole, so the delegate is checked
    // apart from the catalogue.
    QStandardItemModel model(1, 1);
    QImage square(48, 48, QImage::Format_ARGB32);
    square.fill(Qt::red);
    model.setData(model.index(0, 0), QStringLiteral("Quill"), Qt::DisplayRole);
    model.setData(model.index(0, 0), square, tamber::AppsListModel::IconRole);
    tamber::AppRowDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 400, 80);
    option.palette = QPalette(Qt::white);
    option.palette.setColor(QPalette::Base, Qt::white);
    QImage image(400, 80, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    // The icon sits at the left padding and is centred vertically in the 80-pixel row. The offsets
    // 24 and 47 address the centre and the far corner of a 48-pixel square.
    const int left = tamber::AppRowDelegate::padding;
    const int top = 40 - tamber::AppRowDelegate::iconSize / 2;
    EXPECT_EQ(image.pixelColor(left + 24, top + 24), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(left, top), QColor(Qt::red)) << "the corner is cut";
    // The bottom-right corner is checked as well, so clipping is confirmed on both corners tested
    // rather than on one side only.
    EXPECT_NE(image.pixelColor(left + 47, top + 47), QColor(Qt::red));
}

TEST(AppIconLoaderTest, DecodesOnlyPNGAndJPEGToFortyEightPixels) {
    // The longer side becomes 48 and the aspect ratio is kept: 96 by 64 halves to 48 by 32, while
    // a 16 by 16 JPEG grows to 48 by 48.
    EXPECT_EQ(tamber::AppIconLoader::decode(pngBytes(QSize(96, 64))).size(), QSize(48, 32));
    EXPECT_EQ(tamber::AppIconLoader::decode(pngBytes(QSize(16, 16), "jpg")).size(), QSize(48, 48));
    // BMP, SVG text and empty input all decode to a null image, because only PNG and JPEG are
    // accepted.
    EXPECT_TRUE(tamber::AppIconLoader::decode(pngBytes(QSize(16, 16), "bmp")).isNull());
    EXPECT_TRUE(tamber::AppIconLoader::decode("<svg xmlns=\"http://www.w3.org/2000/svg\"/>").isNull());
    EXPECT_TRUE(tamber::AppIconLoader::decode("").isNull());
    // A PNG header that declares 30000 by 30000 pixels is refused before anything is allocated.
    std::string huge = pngBytes(QSize(1, 1));
    const unsigned char side[4] = {0x00, 0x00, 0x75, 0x30};
    huge.replace(16, 4, reinterpret_cast<const char*>(side), 4);
    huge.replace(20, 4, reinterpret_cast<const char*>(side), 4);
    EXPECT_TRUE(tamber::AppIconLoader::decode(huge).isNull());
}

TEST(TamberAppsMenuTest, NamesArePlainMenuTextAndTheMenuFollowsTheCatalogue) {
    // menuText doubles "&" so it is not read as a mnemonic, and turns the tab and the newline into
    // spaces, so "Ctrl+Q" is not taken as a shortcut column.
    EXPECT_EQ(tamber::TamberAppsMenu::menuText("Salt & Pepper\tCtrl+Q\nNew"), "Salt && Pepper Ctrl+Q New");
    CatalogueServer server;
    server.setBody(catalogueWith("https://a.b/i.png"));
    AppsCatalog catalog({inlinePool(), {}});
    tamber::TamberAppsMenu menu(catalog, "postlark", "Other Apps");
    EXPECT_EQ(menu.title(), "Other Apps");
    // A catalogue that has not loaded gives the website action alone, without the separator that a
    // loaded catalogue adds.
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "Visit Tarnwright Website");
    bool done = false;
    // The menu rebuilds itself from the catalogue once the refresh's completion callback has run.
    catalog.refresh(QUrl(server.url("/apps.json")), [&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    QStringList texts;
    for (QAction* action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    // Names keep catalogue order with "&" doubled, and the host is left out. The <b> tags appear
    // as literal text in the menu.
    EXPECT_EQ(texts, (QStringList{"Quill && <b>Ink</b>", "Ledger", "---", "Visit Tarnwright Website"}));
    // No shortcut is set from an app's name.
    EXPECT_TRUE(menu.actions()[0]->shortcut().isEmpty());
    menu.resize(menu.sizeHint());
    saveScreenshot(menu, "apps-menu");
}

TEST(TamberAppsTabTest, TabShowsHeadingListAndFooter) {
    TemporaryDirectory folder;
    const QString cache = QString::fromStdString((folder.path() / "tamber-apps.json").string());
    tamber::AppsCache::save(cache, catalogueWith("file:///none.png"));
    // The deferred pool never runs the refresh started by show, so every row comes from the cache
    // read at construction, and the list page shows at once.
    DeferredPool pool;
    AppsCatalog catalog({pool.runner(), cache});
    tamber::TamberAppsTab tab(catalog, "postlark", pool.runner());
    tab.resize(560, 420);
    tab.show();
    EXPECT_EQ(tab.appsView()->page(), TamberAppsView::Page::list);
    QStringList labels;
    // Collects every label's text, so the heading and footer are checked without depending on the
    // layout.
    for (const QLabel* label : tab.findChildren<QLabel*>())
        labels.append(label->text());
    EXPECT_TRUE(labels.contains("More from Tarnwright"));
    EXPECT_TRUE(labels.contains("Every app runs on your computer."));
    saveScreenshot(tab, "apps-tab");
}

} // namespace
