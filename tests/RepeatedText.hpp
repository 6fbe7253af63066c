// RepeatedText.hpp - large test inputs made of one piece repeated.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace postlark::testing_support {

/// `piece` repeated until the text is at least `totalSize` bytes long.
inline std::string repeatedTo(std::string_view piece, std::size_t totalSize) {
    std::string text;
    text.reserve(totalSize + piece.size());
    while (text.size() < totalSize)
        text += piece;
    return text;
}

/// `piece` written `count` times.
inline std::string repeatedTimes(std::string_view piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace postlark::testing_support
