// Opacity.hpp - a colour drawn at a fraction of its own opacity.
#pragma once

#include <QColor>

namespace postlark {

/// `colour` with its alpha multiplied by `opacity`, so a colour that is already translucent keeps
/// that relation. Threading: any thread. Errors: none.
inline QColor withOpacity(QColor colour, qreal opacity) {
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

} // namespace postlark
