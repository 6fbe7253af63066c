// TagChip.hpp - one read-only tag chip as the painter draws it.
#pragma once

#include <QString>

#include <optional>

namespace postlark {

/// A read-only chip: the text shown verbatim (the caller shortens it when it wants to), its size,
/// and an optional widest text in logical pixels beyond which the text is cut with an ellipsis.
/// A plain value; `TagChipPainter` measures and draws it.
struct TagChip {
    enum class Size { compact, regular };

    QString text;
    Size size = Size::compact;
    std::optional<qreal> maxTextWidth;

    friend bool operator==(const TagChip&, const TagChip&) = default;
};

} // namespace postlark
