// WindowPalette.hpp - the named colours shared by the main window and the message viewer.
#pragma once

#include <QColor>
#include <QPalette>

namespace postlark {

/// The window's colour set: six fixed greys and one fixed blue, four colours that follow the
/// painting widget's palette (so a light or dark palette changes them without any appearance flag),
/// and the dark desktop's system colours the views use beside them.
///
/// Threading: any thread; the fixed colours are created once on first read (thread-safe static
/// initialisation) and returned by reference, the dynamic ones are computed from the palette given
/// without allocating. Ownership: the constants live for the process. Errors: none.
struct WindowPalette {
    static const QColor& gray11();
    static const QColor& gray16();
    static const QColor& gray19();
    static const QColor& gray21();
    static const QColor& gray25();
    static const QColor& gray28();
    /// sRGB 76, 151, 252.
    static const QColor& accentBlue();

    /// Secondary text: the palette's window text at half strength.
    static QColor secondaryLabel(const QPalette& palette);
    /// The chip fill: the window text at a tenth of its strength.
    static QColor quaternaryLabel(const QPalette& palette);
    /// Hairlines and separators.
    static QColor separator(const QPalette& palette);
    /// The label colour with its opacity multiplied by 0.85.
    static QColor label85(const QPalette& palette);
    /// A disabled icon button's symbol: the secondary label colour at opacity 0.6.
    static QColor disabledSymbol(const QPalette& palette);

    /// The dark desktop's system colours (accent, orange, green, red, grey), fixed because the
    /// window is always dark.
    static const QColor& systemAccent();
    static const QColor& systemOrange();
    static const QColor& systemGreen();
    static const QColor& systemRed();
    static const QColor& systemGray();
};

} // namespace postlark
