// SymbolIcon.hpp - the windows' symbol images, drawn once as monochrome SVG and tinted when painted.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QAction;
class QPainter;
class QRectF;
class QWidget;

namespace postlark {

/// Maps the symbol names the views use ("envelope.open", "trash", "xmark", ...) to monochrome SVG
/// images of this project in the ":/symbols" resource. An image is black ink on transparency;
/// white marks knock holes in the ink (so a filled circle with a white cross shows the background
/// through the cross). Painting renders the image at the device pixel ratio and fills the ink with
/// the requested colour. Widgets that show a symbol keep its name in the `symbolName` property so
/// tests and the accessibility tree can read which symbol is shown.
///
/// Threading: main thread (the renderers and the pixmap cache are unguarded). Ownership: the
/// renderers and tinted pixmaps are cached for the process. Errors: an unknown name draws
/// nothing and gives a null pixmap; `has` tells beforehand.
struct SymbolIcon {
    /// The property that holds the shown symbol's name on a widget or action.
    static constexpr const char* propertyName = "symbolName";

    /// Whether `name` has an image.
    static bool has(const QString& name);
    /// Every name that has an image, sorted.
    static QStringList names();

    /// The symbol tinted `colour`, `logicalSize` logical pixels square, for `devicePixelRatio`.
    static QPixmap pixmap(const QString& name, int logicalSize, const QColor& colour,
                          qreal devicePixelRatio = 1.0);
    /// Draws the symbol tinted `colour`, fitted into `rect` and centred in it.
    static void paint(QPainter* painter, const QRectF& rect, const QString& name, const QColor& colour);
    /// An icon whose normal and disabled modes use the two colours.
    static QIcon icon(const QString& name, const QColor& colour, const QColor& disabledColour);

    /// Sets the button's icon and records `name` in its `symbolName` property.
    static void apply(QAbstractButton* button, const QString& name, const QColor& colour,
                      const QColor& disabledColour);
    static void apply(QAction* action, const QString& name, const QColor& colour,
                      const QColor& disabledColour);
};

} // namespace postlark
