// InlineMarkdownTest.cpp - inline Markdown of change texts into styled runs.
#include "TamberChangelog/InlineMarkdown.hpp"

#include <gtest/gtest.h>

namespace {

using tamber::InlineMarkdown;
using tamber::InlineRun;

/// A compact spelling of runs: plain text as is, then markers: *strong*, _emphasis_, `code`,
/// [text](link); styles nest as the parser reports them.
std::string spell(const std::vector<InlineRun>& runs) {
    // Each run is spelled on its own, with code innermost, then emphasis, then strong, and the
    // link outermost. A run that is both strong and emphasis therefore reads "*_x_*". Neighbouring
    // runs that share a style get separate markers, which is why NestedEmphasis expects "*bold
    // **_and italic_*".
    std::string out;
    for (const InlineRun& run : runs) {
        std::string text = run.text.toStdString();
        if (run.code)
            text = "`" + text + "`";
        if (run.emphasis)
            text = "_" + text + "_";
        if (run.strong)
            text = "*" + text + "*";
        // An empty link means the run is not a link, so only runs with a non-empty target are
        // wrapped in brackets.
        if (!run.link.isEmpty())
            text = "[" + text + "](" + run.link.toStdString() + ")";
        out += text;
    }
    return out;
}

// The test name generator uses name, so each name must be unique and made only of letters, digits
// and underscores.
struct Row {
    const char* name;
    const char* input;
    const char* runs;
};

// The test framework finds this overload and prints the row's name and input for a failing case,
// instead of its raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name << ": " << row.input;
}

class InlineMarkdownTest : public ::testing::TestWithParam<Row> {};

TEST_P(InlineMarkdownTest, Parses) {
    // The input goes through the parser and back into the compact spelling, so each row states its
    // expected runs as one string.
    EXPECT_EQ(spell(InlineMarkdown::parse(QString::fromUtf8(GetParam().input))), GetParam().runs);
}

// Example from LeftoverDelimiter: in "**a*" only one star can pair with the closing star, so the
// leading star stays literal and "a" comes out emphasized, spelled "*_a_". The last two rows show
// that "\r\n", "\r" and "\n" all turn into the single U+2028 character, while runs of spaces are
// kept.
INSTANTIATE_TEST_SUITE_P(
    Items, InlineMarkdownTest,
    ::testing::Values(
        Row{"Plain", "Faster start-up", "Faster start-up"}, Row{"Strong", "a **b** c", "a *b* c"},
        Row{"StrongUnderscores", "__b__", "*b*"}, Row{"Emphasis", "a *b* _c_", "a _b_ _c_"},
        Row{"StrongAndEmphasis", "***both***", "*_both_*"},
        Row{"NestedEmphasis", "**bold _and italic_**", "*bold **_and italic_*"},
        Row{"IntrawordUnderscoreStaysLiteral", "snake_case_name", "snake_case_name"},
        Row{"IntrawordStar", "un*frigging*believable", "un_frigging_believable"},
        Row{"UnmatchedStarsStayLiteral", "2 * 3 * 4 and **open", "2 * 3 * 4 and **open"},
        Row{"LeftoverDelimiter", "**a*", "*_a_"},
        Row{"Code", "use `--port 1025` now", "use `--port 1025` now"},
        Row{"CodeKeepsMarkup", "`**not bold**`", "`**not bold**`"},
        Row{"CodeStripsOneSpace", "`` `tick` ``", "``tick``"},
        Row{"UnclosedBackticks", "a ``b` c", "a ``b` c"},
        Row{"Link", "see [docs](https://example.com/a?b=1)", "see [docs](https://example.com/a?b=1)"},
        Row{"LinkWithTitle", "[docs](https://e.com \"Title\")", "[docs](https://e.com)"},
        Row{"LinkWithAngleDestination", "[x](<https://e.com/a b>)", "[x](https://e.com/a b)"},
        Row{"StyledLinkText", "[**bold** link](https://e.com)",
            "[*bold*](https://e.com)[ link](https://e.com)"},
        Row{"LinkWithoutDestination", "[not a link] and [x]y", "[not a link] and [x]y"},
        Row{"LinkWithSpaceInDestination", "[x](a b)", "[x](a b)"},
        Row{"NoLinkInLink", "[a [b](u) c](v)", "[a [b](u) c](v)"},
        Row{"ImageShowsAltText", "![logo](https://e.com/x.png) text", "logo text"},
        Row{"ImageInsideLink", "[![badge](i.png)](https://e.com)", "[badge](https://e.com)"},
        Row{"Escapes", "\\*not\\* \\[x\\](y) \\`z\\` \\a", "*not* [x](y) `z` \\a"},
        Row{"HTMLStaysLiteral", "<b>x</b> &amp;", "<b>x</b> &amp;"},
        Row{"BlockSyntaxStaysLiteral", "# Title\n- item", "# Title\u2028- item"},
        Row{"LineBreaksAndSpacesKept", "a\r\nb\rc\nd  e", "a\u2028b\u2028c\u2028d  e"}, Row{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the total length of the run texts is checked against the input. Equal lengths mean every
// unmatched opener came back as literal text and no character was dropped. Running time is not
// asserted here.
TEST(InlineMarkdownHostileTest, UnmatchedOpenersStayLiteral) {
    // Patterns that make a naive matcher search the rest of the text from every opener (the
    // benchmark times them).
    const std::vector<QString> hostile{
        QString("*a ").repeated(40000),      QString("a* ").repeated(40000),
        QString("[a](x").repeated(40000),    QString("![a](<x").repeated(40000),
        QString("[a](x \"").repeated(40000), QString("[").repeated(100000)};
    for (const QString& text : hostile) {
        const auto runs = InlineMarkdown::parse(text);
        qsizetype length = 0;
        for (const InlineRun& run : runs)
            length += run.text.size();
        // The first eight characters are enough to tell which hostile pattern failed.
        EXPECT_EQ(length, text.size()) << text.left(8).toStdString();
    }
}

} // namespace
