// HTMLEntitiesTest.cpp - character references decoded as the fixed replacements and ICU pattern do.
#include "model/EmailParser.hpp"

#include "text/ICURegex.hpp"
#include "text/UTF8.hpp"

#include <gtest/gtest.h>

#include <random>

namespace postlark {
namespace {

/// The decoding written as literal replacements in order, then ICU's "&#([0-9]{1,7});".
std::string literalsThenPattern(std::string text) {
    // The named references are replaced one entity at a time in this order, so a later pass also
    // sees text made by an earlier one: "&amp;lt;" becomes "&lt;" in the "&amp;" pass and then "<"
    // in the "&lt;" pass.
    const std::pair<std::string_view, std::string_view> named[] = {
        {"&nbsp;", " "},  {"&amp;", "&"}, {"&lt;", "<"},   {"&gt;", ">"},
        {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"},
    };
    for (const auto& [entity, replacement] : named) {
        std::string out;
        std::size_t copied = 0;
        // Each search resumes at `copied`, just past the last replacement, so text inserted in
        // this pass is never searched again within the same pass.
        for (std::size_t found = text.find(entity); found != std::string::npos;
             found = text.find(entity, copied)) {
            out.append(text, copied, found - copied).append(replacement);
            copied = found + entity.size();
        }
        // When the entity is absent, `copied` is still 0 and `out` is empty, so the whole text is
        // carried over unchanged.
        text = out.append(text, copied);
    }
    // Being static, the pattern is compiled once and shared by every call.
    static const ICURegex decimalReference("&#([0-9]{1,7});");
    std::string_view subject = text;
    return decimalReference.replaceAll(subject, [&](const RegexMatch& match) {
        std::string_view digits = *match.group(subject, 1);
        // The pattern admits only one to seven ASCII digits, so `d - '0'` is 0 to 9 and the value
        // stays below 10,000,000 without overflow.
        char32_t value = 0;
        for (char d : digits)
            value = value * 10 + static_cast<char32_t>(d - '0');
        // Code points from 0x110000 up and those in the surrogate range are left as written:
        // "&#1114112;" and "&#55296;" both stay unchanged.
        if (value >= 0x110000 || (value >= 0xD800 && value <= 0xDFFF))
            return std::string(match.text(subject));
        std::string character;
        UTF8::append(character, value);
        return character;
    });
}

TEST(HTMLEntities, DecimalReferencesAgreeWithTheICUPatternOnRandomText) {
    std::mt19937 random(20261212);
    const char* const pieces[] = {"&",        "#",
                                  "&#",       ";",
                                  "0",        "7",
                                  "9",        "12",
                                  "8217",     "65",
                                  "1114111",  "1114112",
                                  "55296",    "12345678",
                                  "&amp;",    "&amp;#",
                                  "&#39;",    "&nbsp;",
                                  "x",        " ",
                                  "\xC3\xA9", "\xEF\xBC\x91",
                                  "\xFF",     "\xE2\x82",
                                  "&lt;",     "&#x41;",
                                  "&#0;"};
    // Up to 13 pieces are joined, and pieces such as "&", "&#", digits and ";" can form references
    // across piece boundaries; the fixed seed makes any failing text reproducible.
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        for (std::uint32_t count = random() % 14; count > 0; --count)
            text += pieces[random() % std::size(pieces)];
        ASSERT_EQ(EmailParser::decodeHTMLEntities(text), literalsThenPattern(text))
            << testing::PrintToString(text);
    }
}

} // namespace
} // namespace postlark
