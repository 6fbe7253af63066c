// LiteralReplacement.hpp - replacing every occurrence of a literal text.
#pragma once

#include <string>
#include <string_view>

namespace postlark {

/// Replaces every occurrence of `target` (non-empty) in `text` with `replacement`, left to right,
/// without rescanning what was inserted; linear. The text is only rebuilt when it holds the target.
void replaceAllLiteral(std::string& text, std::string_view target, std::string_view replacement);

} // namespace postlark
