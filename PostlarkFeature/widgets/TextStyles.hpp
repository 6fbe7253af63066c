// TextStyles.hpp - the one table of text sizes the windows use.
#pragma once

#include <QFont>

namespace postlark {

/// Named text styles (body, caption and the rest) mapped to sizes in logical pixels, so every view
/// gets the same size for the same role and sizes scale with the screen's device pixel ratio, not
/// with the desktop's point-size setting.
///
/// Threading: main thread (reads the application font). Ownership: values. Errors: none.
struct TextStyles {
    enum class Style {
        largeTitle,
        title,
        title2,
        title3,
        headline,
        body,
        callout,
        subheadline,
        footnote,
        caption,
        caption2
    };

    /// The style's size in logical pixels.
    static int pixelSize(Style style);
    /// The application font (or `base`) at the style's size and weight.
    static QFont font(Style style);
    static QFont font(Style style, QFont base);
    /// The system font at `pixelSize` with `weight`, for symbol images sized like text.
    static QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);
    /// The desktop's fixed-pitch font at `pixelSize` with `weight`, for endpoints, code and raw text.
    static QFont monospacedFont(int pixelSize, QFont::Weight weight = QFont::Normal);
};

} // namespace postlark
