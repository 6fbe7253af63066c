// CollapsedWhitespace.cpp - one-line forms of text: white-space runs made single spaces.
#include "text/CollapsedWhitespace.hpp"

#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <algorithm>

namespace postlark {

std::string collapsedWhitespaceRuns(std::string_view text, std::size_t outputLimit, bool& complete) {
    std::string out;
    // The limit is checked before each character, so the output may pass it by one character; the
    // extra four bytes cover that.
    out.reserve(std::min(text.size(), outputLimit) + 4);
    std::size_t pos = 0;
    bool inRun = false;
    while (pos < text.size() && out.size() < outputLimit) {
        const std::size_t start = pos;
        const char32_t c = UTF8::decode(text, pos);
        // Only the first character of a run writes a space; the later ones just advance pos.
        if (UnicodeSets::isRegexSpace(c)) {
            if (!inRun)
                out.push_back(' ');
            inRun = true;
            continue;
        }
        inRun = false;
        out.append(text.substr(start, pos - start));
    }
    // A run of white space that reaches the end adds nothing more.
    while (inRun && pos < text.size()) {
        std::size_t next = pos;
        if (!UnicodeSets::isRegexSpace(UTF8::decode(text, next)))
            break;
        pos = next;
    }
    complete = pos >= text.size();
    return out;
}

std::string collapsedWhitespace(std::string_view text) {
    bool complete = false;
    // With no limit the whole text is used. Trimming then removes the single space that a leading
    // or trailing run left.
    const std::string collapsed = collapsedWhitespaceRuns(text, std::string::npos, complete);
    return std::string(UnicodeSets::trimmed(collapsed));
}

} // namespace postlark
