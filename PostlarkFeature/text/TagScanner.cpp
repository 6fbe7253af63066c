// TagScanner.cpp - linear-time searches and replacements of HTML tags and elements in text.
#include "text/TagScanner.hpp"

#include "text/CaseFolding.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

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

// Calls `visit(begin, end)` for every match of `<NAME[^>]*>`, where `nameLength(pos)` is the byte
// length of a NAME at `pos`, or 0. A tag ends at the first ">" after its name, other openers inside
// it included.
template <typename NameLength, typename Visit>
void forEachTag(std::string_view html, NameLength nameLength, Visit visit) {
    for (std::size_t lt = html.find('<'); lt != npos; lt = html.find('<', lt + 1)) {
        std::size_t length = nameLength(lt + 1);
        if (length == 0)
            continue;
        std::size_t gt = html.find('>', lt + 1 + length);
        if (gt == npos)
            return; // no later tag can close either
        visit(lt, gt + 1);
        lt = gt;
    }
}

// The first offset at or after `pos` that does not start a White_Space code point.
std::size_t skipRegexSpace(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!UnicodeSets::isRegexSpace(UTF8::decode(text, next)))
            break;
        pos = next;
    }
    return pos;
}

// Whether `name\s*=\s*"viewport"` (case-insensitive) matches at `pos`. Neither white-space run can
// give back a character to help the match, since "=" and the quote are not white space.
bool matchesViewportName(std::string_view text, std::size_t pos) {
    std::size_t length = CaseFolding::foldedPrefixLength(text, pos, "name");
    if (length == 0)
        return false;
    pos = skipRegexSpace(text, pos + length);
    if (pos >= text.size() || text[pos] != '=')
        return false;
    pos = skipRegexSpace(text, pos + 1);
    if (pos >= text.size() || text[pos] != '"')
        return false;
    std::size_t valueLength = CaseFolding::foldedPrefixLength(text, pos + 1, "viewport");
    // The closing quote is part of the pattern: "viewportal" is another name.
    std::size_t quote = pos + 1 + valueLength;
    return valueLength != 0 && quote < text.size() && text[quote] == '"';
}

constexpr bool isASCIILetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isASCIILetterOrDigit(char c) {
    return isASCIILetter(c) || (c >= '0' && c <= '9');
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
    forEachTag(
        html, [&](std::size_t pos) { return matchLineBreakName(html, pos); },
        [&](std::size_t begin, std::size_t end) {
            out.append(html.substr(copied, begin - copied));
            out.append(replacement);
            copied = end;
        });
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

std::vector<std::string_view> TagScanner::findTags(std::string_view html, std::string_view name) {
    std::vector<std::string_view> tags;
    forEachTag(
        html, [&](std::size_t pos) { return CaseFolding::foldedPrefixLength(html, pos, name); },
        [&](std::size_t begin, std::size_t end) { tags.push_back(html.substr(begin, end - begin)); });
    return tags;
}

bool TagScanner::containsViewportMeta(std::string_view html) {
    // One pass: the attribute counts when it starts after a "<meta" with no ">" in between.
    bool insideMeta = false;
    std::size_t pos = 0;
    while (pos < html.size()) {
        char c = html[pos];
        if (c == '>') {
            insideMeta = false;
            ++pos;
            continue;
        }
        if (c == '<') {
            if (std::size_t length = CaseFolding::foldedPrefixLength(html, pos + 1, "meta")) {
                insideMeta = true;
                pos += 1 + length;
                continue;
            }
            ++pos;
            continue;
        }
        if (insideMeta && matchesViewportName(html, pos))
            return true;
        UTF8::decode(html, pos);
    }
    return false;
}

std::size_t TagScanner::countStartTags(std::string_view html) {
    std::size_t count = 0;
    for (std::size_t lt = html.find('<'); lt != npos; lt = html.find('<', lt + 1)) {
        std::size_t pos = lt + 1;
        if (pos >= html.size() || !isASCIILetter(html[pos]))
            continue;
        // The name is always taken whole: a shorter one would leave a letter or digit where only
        // white space or ">" may follow.
        while (++pos < html.size() && isASCIILetterOrDigit(html[pos])) {
        }
        if (pos >= html.size())
            break;
        if (html[pos] == '>') {
            ++count;
            lt = pos;
            continue;
        }
        if (!UnicodeSets::isRegexSpace(UTF8::decode(html, pos)))
            continue;
        std::size_t gt = html.find('>', pos);
        if (gt == npos)
            break; // no later tag can close either
        ++count;
        lt = gt;
    }
    return count;
}

} // namespace postlark
