// SymbolIcon.cpp - the windows' symbol images, drawn once as monochrome SVG and tinted when painted.
#include "widgets/SymbolIcon.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

// The images live in a static library's resource, which the linker keeps only when something
// refers to it; this reference does (and it must stand outside any namespace).
static void initSymbolResources() {
    Q_INIT_RESOURCE(SymbolIcons);
}

namespace postlark {

namespace {

QString resourcePath(const QString& name) {
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

void ensureResources() {
    static const bool initialised = (initSymbolResources(), true);
    (void)initialised;
}

/// One renderer per symbol, parsed on first use; unknown names are remembered as null.
QSvgRenderer* renderer(const QString& name) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    ensureResources();
    auto found = renderers.constFind(name);
    if (found != renderers.constEnd())
        return found->get();
    std::shared_ptr<QSvgRenderer> made;
    if (QFile::exists(resourcePath(name))) {
        made = std::make_shared<QSvgRenderer>(resourcePath(name));
        if (!made->isValid())
            made.reset();
    }
    renderers.insert(name, made);
    return made.get();
}

/// Renders the symbol and turns it into ink of `colour`: coverage is the black part of each pixel,
/// so white marks inside filled shapes become holes.
QImage tinted(QSvgRenderer* svg, QSize pixels, const QColor& colour) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg->render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    const QRgb ink = colour.rgba();
    const int inkAlpha = qAlpha(ink);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Premultiplied: alpha minus the white part is what is black.
            const int coverage = qMax(0, qAlpha(line[x]) - qRed(line[x]));
            const int alpha = coverage * inkAlpha / 255;
            line[x] = qPremultiply(qRgba(qRed(ink), qGreen(ink), qBlue(ink), alpha));
        }
    }
    return image;
}

} // namespace

bool SymbolIcon::has(const QString& name) {
    return !name.isEmpty() && renderer(name) != nullptr;
}

QStringList SymbolIcon::names() {
    ensureResources();
    QStringList all;
    const QStringList files =
        QDir(QStringLiteral(":/symbols")).entryList({QStringLiteral("*.svg")}, QDir::Files);
    for (const QString& file : files)
        all.append(file.chopped(4));
    all.sort();
    return all;
}

QPixmap SymbolIcon::pixmap(const QString& name, int logicalSize, const QColor& colour,
                           qreal devicePixelRatio) {
    QSvgRenderer* svg = renderer(name);
    if (!svg || logicalSize <= 0)
        return {};
    // Rows repaint the same few symbols in the same few colours; the bounded application cache
    // keeps them without growing with every colour ever asked for.
    const QString key = QStringLiteral("postlark-symbol|%1|%2|%3|%4")
                            .arg(name, QString::number(logicalSize), QString::number(colour.rgba(), 16),
                                 QString::number(devicePixelRatio));
    QPixmap made;
    if (QPixmapCache::find(key, &made))
        return made;
    const int side = int(std::ceil(logicalSize * devicePixelRatio));
    made = QPixmap::fromImage(tinted(svg, QSize(side, side), colour));
    made.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, made);
    return made;
}

void SymbolIcon::paint(QPainter* painter, const QRectF& rect, const QString& name, const QColor& colour) {
    const int side = int(std::floor(qMin(rect.width(), rect.height())));
    const QPixmap image = pixmap(name, side, colour, painter->device()->devicePixelRatioF());
    if (image.isNull())
        return;
    const QPointF topLeft(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
    painter->drawPixmap(topLeft, image);
}

QIcon SymbolIcon::icon(const QString& name, const QColor& colour, const QColor& disabledColour) {
    QIcon made;
    // Twice the common sizes too, for screens at a device pixel ratio of 2.
    for (int side : {16, 24, 32, 48, 64, 96}) {
        made.addPixmap(pixmap(name, side, colour), QIcon::Normal);
        made.addPixmap(pixmap(name, side, disabledColour), QIcon::Disabled);
    }
    return made;
}

void SymbolIcon::apply(QAbstractButton* button, const QString& name, const QColor& colour,
                       const QColor& disabledColour) {
    button->setIcon(icon(name, colour, disabledColour));
    button->setProperty(propertyName, name);
}

void SymbolIcon::apply(QAction* action, const QString& name, const QColor& colour,
                       const QColor& disabledColour) {
    action->setIcon(icon(name, colour, disabledColour));
    action->setProperty(propertyName, name);
}

} // namespace postlark
