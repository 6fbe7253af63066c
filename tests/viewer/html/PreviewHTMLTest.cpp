// PreviewHTMLTest.cpp - preview preparation: cid rewriting, the theme style sheet and its placement.
#include "viewer/html/PreviewHTML.hpp"

#include <gtest/gtest.h>

namespace postlark {
namespace {

// Builds an image/png attachment named logo.png with the given content ID. Passing std::nullopt
// gives an attachment with no content ID at all, which the tests keep apart from one whose content
// ID is the empty string.
EmailAttachment attachment(std::optional<std::string> contentID) {
    EmailAttachment a;
    a.fileName = "logo.png";
    a.mimeType = "image/png";
    a.contentID = std::move(contentID);
    return a;
}

// One named rewriting case: `html` goes into rewriteCIDReferences and must come back exactly as
// `expected`.
struct CIDCase {
    const char* name;
    std::string html;
    std::string expected;
};

// GoogleTest calls this overload to print a parameter in failure output, so a failing case shows
// its name and not its raw fields.
void PrintTo(const CIDCase& c, std::ostream* os) {
    *os << c.name;
}

// Attachments: 0 without a content ID, 1 "a@x", 2 "b c" (found through its percent-encoded form),
// 3 "a@x" again (never named: the first keeps it), 4 with an empty content ID.
const CIDCase cidCases[] = {
    {"ByIndex", "<img src=\"cid:a@x\">", "<img src=\"postlark-message://tok/cid/1\">"},
    {"AnyCaseOfPrefix", "<img src='CID:a@x'>", "<img src='postlark-message://tok/cid/1'>"},
    {"PercentDecoded", "<img src=\"cid:b%20c\">", "<img src=\"postlark-message://tok/cid/2\">"},
    {"UnknownStays", "<img src=\"cid:zz\">", "<img src=\"cid:zz\">"},
    {"ExactCase", "<img src=\"cid:A@X\">", "<img src=\"cid:A@X\">"},
    {"InStyleURL", "url(cid:a@x)", "url(postlark-message://tok/cid/1)"},
    {"SeveralReferences", "cid:a@x cid:b%20c cid:a@x",
     "postlark-message://tok/cid/1 postlark-message://tok/cid/2 postlark-message://tok/cid/1"},
    {"PrefixAlone", "cid: cid:", "cid: cid:"},
};

class PreviewCIDRewriting : public testing::TestWithParam<CIDCase> {};

TEST_P(PreviewCIDRewriting, PointsAtTheScheme) {
    const std::vector<EmailAttachment> attachments = {attachment(std::nullopt), attachment("a@x"),
                                                      attachment("b c"), attachment("a@x"), attachment("")};
    // The token "tok" becomes the host part of every rewritten address, so each document's
    // addresses carry its own token.
    EXPECT_EQ(PreviewHTML::rewriteCIDReferences(GetParam().html, attachments, "tok"), GetParam().expected);
}

// The suffix lambda names each instance after the case's `name`, so those names must be unique and
// valid test identifiers.
INSTANTIATE_TEST_SUITE_P(References, PreviewCIDRewriting, testing::ValuesIn(cidCases),
                         [](const auto& info) { return std::string(info.param.name); });

// prepare returns an empty string for a missing body, an empty body and a body of only white
// space. HTML loses its surrounding white space and has its cid references rewritten. Plain text
// is rewritten first and then wrapped in a styled paragraph.
TEST(PreviewHTML, PrepareRewritesThenConverts) {
    const std::vector<EmailAttachment> attachments = {attachment("logo")};
    EXPECT_EQ(PreviewHTML::prepare(std::nullopt, attachments, "t"), "");
    EXPECT_EQ(PreviewHTML::prepare(std::string(), attachments, "t"), "");
    EXPECT_EQ(PreviewHTML::prepare(std::string("  <p><img src=\"cid:logo\"></p>\n"), attachments, "t"),
              "<p><img src=\"postlark-message://t/cid/0\"></p>");
    // Plain text: the rewritten address is no web address, so it is not linked.
    EXPECT_EQ(PreviewHTML::prepare(std::string("see cid:logo"), attachments, "t"),
              "<p style=\"margin: 0 0 1em 0;\">see postlark-message://t/cid/0</p>");
    EXPECT_EQ(PreviewHTML::prepare(std::string(" \n "), attachments, "t"), "");
}

// cidIndex accepts only a lower-case "/cid/" followed by decimal digits. Leading zeros are
// refused, except for "0" itself, and so is any value too large for std::size_t. Every other form
// yields std::nullopt.
TEST(PreviewHTML, CIDIndexReadsOnlyCanonicalPaths) {
    const std::pair<const char*, std::optional<std::size_t>> rows[] = {
        {"/cid/0", 0},
        {"/cid/12", 12},
        {"/cid/", std::nullopt},
        {"/cid/01", std::nullopt},
        {"/cid/1x", std::nullopt},
        {"/cid/-1", std::nullopt},
        {"/", std::nullopt},
        {"/cid/99999999999999999999999", std::nullopt},
        {"/CID/1", std::nullopt}};
    // Each row runs in its own SCOPED_TRACE, so a failure names the path that caused it.
    for (const auto& [path, index] : rows) {
        SCOPED_TRACE(path);
        EXPECT_EQ(PreviewHTML::cidIndex(path), index);
    }
}

// One placement case for applyTheme. Its `expected` string holds a single capital S where the
// style element must end up.
struct ThemeCase {
    const char* name;
    std::string html;
    std::string expected; // "S" stands for the style element
};

void PrintTo(const ThemeCase& c, std::ostream* os) {
    *os << c.name;
}

// The order of placement, as these cases show: first, before the first closing head tag in any
// case, which comes out as lower-case "</head>". Next, right after a bare opening head tag in any
// case. Next, after a closed doctype that has only white space before it, as a new head element.
// Otherwise the new head element and a newline go in front of everything. A head tag with
// attributes does not count as an opening head tag.
const ThemeCase themeCases[] = {
    {"BeforeClosingHeadWrittenLowerCase", "<html><HEAD><title>t</title></HEAD><body>x</body>",
     "<html><HEAD><title>t</title>S</head><body>x</body>"},
    {"OnlyFirstClosingHead", "<head></head></head>", "<head>S</head></head>"},
    {"AfterOpeningHead", "<Head><body>x", "<Head>S<body>x"},
    {"HeadWithAttributesGetsNewHead", "<head lang=en><body>x", "<head>S</head>\n<head lang=en><body>x"},
    {"Fragment", "<b>x</b>", "<head>S</head>\n<b>x</b>"},
    {"Empty", "", "<head>S</head>\n"},
    {"AfterLeadingDoctype", "<!DOCTYPE html><html><body>x", "<!DOCTYPE html><head>S</head>\n<html><body>x"},
    {"AfterDoctypeBehindWhiteSpace", "\n <!doctype html>\n<p>x", "\n <!doctype html><head>S</head>\n\n<p>x"},
    {"DoctypeNotLeading", "x<!DOCTYPE html>", "<head>S</head>\nx<!DOCTYPE html>"},
    {"UnclosedDoctype", "<!DOCTYPE html", "<head>S</head>\n<!DOCTYPE html"},
};

class PreviewTheme : public testing::TestWithParam<ThemeCase> {};

// Each case is checked for both the light theme and the dark theme, and the expected text is
// rebuilt each time from that theme's CSS.
TEST_P(PreviewTheme, PlacesTheStyle) {
    for (bool dark : {false, true}) {
        const std::string style = "<style id=\"postlark-theme\">" + PreviewHTML::themeCSS(dark) + "</style>";
        std::string expected = GetParam().expected;
        // find('S') takes the first capital S, so no case's expected text may hold a capital S
        // before the marker.
        expected.replace(expected.find('S'), 1, style);
        // Streaming `dark` into the message tells which theme failed.
        EXPECT_EQ(PreviewHTML::applyTheme(GetParam().html, dark), expected) << "dark " << dark;
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, PreviewTheme, testing::ValuesIn(themeCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace postlark
