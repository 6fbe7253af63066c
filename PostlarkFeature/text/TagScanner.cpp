// TagScanner.cpp - linear-time replacements of HTML tags and elements in text.
#include "text/TagScanner.hpp"

#include "text/CaseFolding.hpp"

namespace postlark {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The end of the first "</name>" (case-insensitive) starting at or after `from`, or npos.
std::size_t findClosingTag(std::string_view text, std::size_t from, std::string_view name) {
    // Built by appends: GCC 12 at -O3 misreads `"/" + std::string(name)` as an overlapping copy.
    std::string closing;
    closing.reserve(name.size() + 2);
    closing.append("/").append(name).append(">");
    for (std::size_t lt = text.find('<', from); lt != npos; lt = text.find('<', lt + 1)) {
        if (std::size_t length = CaseFolding::foldedPrefixLength(text, lt + 1, closing))
            return lt + 1 + length;
    }
    return npos;
}

// The byte length of one of br, /p, /div, /tr, /h1../h6 at `pos`, or 0.
std::size_t matchLineBreakName(std::string_view text, std::size_t pos) {
    static constexpr std::string_view names[] = {"br", "/p", "/div", "/tr"};
    for (std::string_view name : names) {
        if (std::size_t length = CaseFolding::foldedPrefixLength(text, pos, name))
            return length;
    }
    std::size_t length = CaseFolding::foldedPrefixLength(text, pos, "/h");
    if (length == 0 || pos + length >= text.size())
        return 0;
    char digit = text[pos + length];
    return digit >= '1' && digit <= '6' ? length + 1 : 0;
}

} // namespace

std::string TagScanner::replaceElements(std::string_view html, std::string_view name,
                                        std::string_view replacement) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t lt = html.find('<'); lt != npos; lt = html.find('<', lt + 1)) {
        std::size_t nameLength = CaseFolding::foldedPrefixLength(html, lt + 1, name);
        if (nameLength == 0)
            continue;
        // The opening tag ends at the first ">" after the name. Without one, or without a closing
        // tag after it, no later element can match either, so the scan ends.
        std::size_t gt = html.find('>', lt + 1 + nameLength);
        if (gt == npos)
            break;
        std::size_t end = findClosingTag(html, gt + 1, name);
        if (end == npos)
            break;
        if (out.empty())
            out.reserve(html.size());
        out.append(html.substr(copied, lt - copied));
        out.append(replacement);
        copied = end;
        lt = end - 1;
    }
    out.append(html.substr(copied));
    return out;
}

std::string TagScanner::replaceLineBreakTags(std::string_view html, std::string_view replacement) {
    std::string out;
    out.reserve(html.size());
    std::size_t copied = 0;
    for (std::size_t lt = html.find('<'); lt != npos; lt = html.find('<', lt + 1)) {
        std::size_t nameLength = matchLineBreakName(html, lt + 1);
        if (nameLength == 0)
            continue;
        std::size_t gt = html.find('>', lt + 1 + nameLength);
        if (gt == npos)
            break; // no later tag can close either
        out.append(html.substr(copied, lt - copied));
        out.append(replacement);
        copied = gt + 1;
        lt = gt;
    }
    out.append(html.substr(copied));
    return out;
}

std::string TagScanner::replaceTags(std::string_view html, std::string_view replacement) {
    std::string out;
    out.reserve(html.size());
    std::size_t copied = 0;
    for (std::size_t lt = html.find('<'); lt != npos; lt = html.find('<', lt + 1)) {
        // At least one character that is not ">" must stand between "<" and ">".
        if (lt + 1 >= html.size())
            break;
        if (html[lt + 1] == '>')
            continue;
        std::size_t gt = html.find('>', lt + 2);
        if (gt == npos)
            break; // a "<" without a closing ">" stays, and so does every later one
        out.append(html.substr(copied, lt - copied));
        out.append(replacement);
        copied = gt + 1;
        lt = gt;
    }
    out.append(html.substr(copied));
    return out;
}

} // namespace postlark
