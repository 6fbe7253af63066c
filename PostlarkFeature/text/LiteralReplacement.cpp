// LiteralReplacement.cpp - replacing every occurrence of a literal text.
#include "text/LiteralReplacement.hpp"

#include <utility>

namespace postlark {

// Each search resumes after the previous match, so inserted text is never rescanned: "aaaa" with
// target "aa" and replacement "a" gives "aa", not "a".
void replaceAllLiteral(std::string& text, std::string_view target, std::string_view replacement) {
    std::size_t found = text.find(target);
    // When the target is absent, the text is left as it is and nothing is allocated.
    if (found == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (; found != std::string::npos; found = text.find(target, copied)) {
        out.append(text, copied, found - copied);
        out.append(replacement);
        copied = found + target.size();
    }
    out.append(text, copied);
    // The rebuilt text replaces the caller's string in one move.
    text = std::move(out);
}

} // namespace postlark
