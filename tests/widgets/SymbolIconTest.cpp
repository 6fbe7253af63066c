// SymbolIconTest.cpp - every symbol the windows name has an image, tinted as asked, holes kept.
#include "widgets/SymbolIcon.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QToolButton>

namespace postlark {
namespace {

/// The names the main window, the viewer and the settings show.
const char* const usedSymbols[] = {"angle.brackets",
                                   "antenna.radiowaves.left.and.right",
                                   "arrow.clockwise",
                                   "arrow.counterclockwise",
                                   "arrow.down.app",
                                   "arrow.up.forward",
                                   "arrow.uturn.backward",
                                   "bell.and.waveform",
                                   "checkmark.circle",
                                   "checkmark.circle.fill",
                                   "checkmark.seal.fill",
                                   "chevron.down",
                                   "chevron.left",
                                   "chevron.right",
                                   "circle.lefthalf.filled",
                                   "desktopcomputer",
                                   "doc.on.doc",
                                   "doc.plaintext",
                                   "doc.richtext",
                                   "doc.text",
                                   "doc.text.magnifyingglass",
                                   "doc.zipper",
                                   "envelope",
                                   "envelope.badge",
                                   "envelope.open",
                                   "exclamationmark.triangle",
                                   "exclamationmark.triangle.fill",
                                   "film",
                                   "folder",
                                   "folder.badge.plus",
                                   "folder.fill",
                                   "gearshape",
                                   "info.circle",
                                   "info.circle.fill",
                                   "ipad",
                                   "iphone",
                                   "line.3.horizontal.decrease.circle",
                                   "line.3.horizontal.decrease.circle.fill",
                                   "link.badge.plus",
                                   "list.bullet.rectangle",
                                   "magnifyingglass",
                                   "moon",
                                   "network",
                                   "paperclip",
                                   "photo",
                                   "photo.fill",
                                   "play.circle",
                                   "plus",
                                   "power",
                                   "server.rack",
                                   "square.and.arrow.down",
                                   "square.grid.2x2",
                                   "sun.max",
                                   "tag",
                                   "tag.fill",
                                   "trash",
                                   "trash.fill",
                                   "trash.slash",
                                   "tray",
                                   "waveform",
                                   "wifi.exclamationmark",
                                   "wifi.slash",
                                   "xmark",
                                   "xmark.circle",
                                   "xmark.circle.fill",
                                   "xmark.octagon.fill"};

// Counts every pixel with any alpha, so partly covered edge pixels count as inked too.
int inkedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

TEST(SymbolIconTest, EveryUsedNameDrawsSomethingInTheAskedColour) {
    for (const char* name : usedSymbols) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SymbolIcon::has(QString::fromLatin1(name)));
        const QImage image =
            SymbolIcon::pixmap(QString::fromLatin1(name), 24, QColor(255, 159, 10)).toImage();
        const int inked = inkedPixels(image);
        // More than 20 inked pixels rules out a blank image; fewer than 3/4 of 576, that is 432,
        // rules out a filled square.
        EXPECT_GT(inked, 20);
        EXPECT_LT(inked, 24 * 24 * 3 / 4);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255) {
                    // ASSERT stops at the first wrong pixel, so one bad symbol does not flood the
                    // output.
                    ASSERT_EQ(QColor(image.pixel(x, y)).rgb(), QColor(255, 159, 10).rgb());
                }
    }
    // Together with the has() check for each listed name, equal counts mean SymbolIcon offers
    // exactly these names, as long as neither side repeats one.
    EXPECT_EQ(SymbolIcon::names().size(), qsizetype(std::size(usedSymbols)));
    EXPECT_FALSE(SymbolIcon::has(QStringLiteral("no.such.symbol")));
    // An unknown name gives a null pixmap rather than a placeholder image.
    EXPECT_TRUE(SymbolIcon::pixmap(QStringLiteral("no.such.symbol"), 16, Qt::white).isNull());
}

TEST(SymbolIconTest, WhiteMarksInsideFilledShapesAreHoles) {
    // At 48 px the centre (24, 24) lies in the middle of the cross and (24, 8) in the disc above
    // it: the white cross is cut out of the disc, not painted over it.
    const QImage image = SymbolIcon::pixmap(QStringLiteral("xmark.circle.fill"), 48, Qt::white).toImage();
    EXPECT_EQ(qAlpha(image.pixel(24, 24)), 0) << "the cross's centre shows the background";
    EXPECT_EQ(qAlpha(image.pixel(24, 8)), 255) << "the disc around it is ink";
}

TEST(SymbolIconTest, ScalesWithTheDevicePixelRatio) {
    // With a ratio of 2, a 16 px symbol has 32 × 32 device pixels but still measures 16 × 16 in
    // layout units.
    const QPixmap image = SymbolIcon::pixmap(QStringLiteral("trash"), 16, Qt::white, 2.0);
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(16, 16));
}

TEST(SymbolIconTest, ButtonsKeepTheSymbolName) {
    QToolButton button;
    // Two colours are passed, green and gray; the symbol name is stored on the button under
    // propertyName and reads back as a string.
    SymbolIcon::apply(&button, QStringLiteral("power"), Qt::green, Qt::gray);
    EXPECT_EQ(button.property(SymbolIcon::propertyName).toString(), QStringLiteral("power"));
    EXPECT_FALSE(button.icon().isNull());
}

} // namespace
} // namespace postlark
