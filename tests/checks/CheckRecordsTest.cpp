// CheckRecordsTest.cpp - the checks record and the HTML-check record, byte for byte, and slugify.
#include "checks/CorvaneHTMLCheck.hpp"
#include "checks/EmailChecksDTO.hpp"

#include "text/JSONWriter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace postlark {
namespace {

// The writers the two records go through: the checks writer and the compatibility writer.
const JSONWriter::Options checksWriter{.escapeSlash = true};
const JSONWriter::Options compatibilityWriter{.escapeHTML = true};

// parse returns an optional, which is dereferenced here. The record writes the id in upper case.
const UUID messageID = *UUID::parse("0f8fad5b-d9cb-469f-a165-70867728950e");

// Finding ids are random, which does not matter because they never appear in the expected JSON.
EmailCheckResult finding(EmailCheckCategory category, EmailCheckSeverity severity, std::string title,
                         std::string message, std::optional<std::string> hint) {
    return EmailCheckResult{UUID::random(),   category,           severity,
                            std::move(title), std::move(message), std::move(hint)};
}

// Score 75 with one error and one warning, hints present, empty and absent, and texts with "/", "&"
// and "<" in them.
EmailQualityReport sampleReport() {
    EmailQualityReport report;
    report.score = 75;
    report.checks = {
        finding(EmailCheckCategory::structure, EmailCheckSeverity::error, "JavaScript detected", "a/b & <c>",
                "Use https://x"),
        finding(EmailCheckCategory::content, EmailCheckSeverity::warning, "Image missing alt text", "m", ""),
        finding(EmailCheckCategory::content, EmailCheckSeverity::info, "No semantic headings", "n",
                std::nullopt),
    };
    report.brokenLinks = {{UUID::random(), "javascript:top/x",
                           "JavaScript links do not work in email clients.", EmailCheckSeverity::error}};
    report.overallSeverity = EmailCheckSeverity::error;
    // The fractional 0.7 s does not show in the written time: seconds are kept whole and are not
    // rounded up.
    report.generatedAt = Date::fromUnix(1738324800.7);
    return report;
}

TEST(EmailChecksDTO, ExactJSON) {
    EmailChecksDTO record = makeEmailChecksDTO(messageID, sampleReport());
    // Keys come out sorted. A hint that is absent drops its key, while an empty hint is written as
    // "". Categories appear as their display names. "severity" is the overall severity, and the
    // empty brokenImages list is still written.
    const std::string expected =
        R"({"brokenImages":[],"brokenLinks":[{"description":"JavaScript links do not work in email clients.",)"
        R"("resource":"javascript:top\/x","severity":"error"}],)"
        R"("checks":[{"category":"Structure & Code","hint":"Use https:\/\/x","message":"a\/b & <c>",)"
        R"("severity":"error","title":"JavaScript detected"},)"
        R"({"category":"Content & UX","hint":"","message":"m","severity":"warning","title":"Image missing alt text"},)"
        R"({"category":"Content & UX","message":"n","severity":"info","title":"No semantic headings"}],)"
        R"("generatedAt":"2025-01-31T12:00:00Z","id":"0F8FAD5B-D9CB-469F-A165-70867728950E","score":75,)"
        R"("severity":"error"})";
    EXPECT_EQ(JSONWriter::dump(record.toJSON(), checksWriter), expected);
    // encoded() writes the text directly and must match dumping the JSON tree with the same
    // options.
    EXPECT_EQ(record.encoded(checksWriter), expected);
}

// A default report scores 100 with overall severity info. Every key is still written, with empty
// arrays.
TEST(EmailChecksDTO, EmptyReportKeepsEveryKey) {
    EmailQualityReport report;
    report.generatedAt = Date::fromUnix(0);
    EXPECT_EQ(makeEmailChecksDTO(messageID, report).encoded(checksWriter),
              R"({"brokenImages":[],"brokenLinks":[],"checks":[],"generatedAt":"1970-01-01T00:00:00Z",)"
              R"("id":"0F8FAD5B-D9CB-469F-A165-70867728950E","score":100,"severity":"info"})");
}

TEST(EmailChecksDTO, DirectTextEqualsTheValueWritten) {
    EmailQualityReport report = sampleReport();
    // Quotes, angle brackets, an ampersand and the bytes \xFF and \xC3, which are not valid UTF-8
    // there, exercise escaping in the direct writer.
    report.brokenImages = {
        {UUID::random(), "http://a/<b>&\"c\"\xFF\xC3", "Image loads over HTTP.", EmailCheckSeverity::warning},
        {UUID::random(), "<img src=''>", "empty", EmailCheckSeverity::error},
    };
    // Fifty links, each holding a backslash and a trailing newline, make the output long. Only
    // agreement between the two writing paths is checked here, not exact text.
    for (int i = 0; i < 50; ++i)
        report.brokenLinks.push_back(
            {UUID::random(), "/p\\" + std::to_string(i) + "\n", "x", EmailCheckSeverity::warning});
    EmailChecksDTO record = makeEmailChecksDTO(messageID, report);
    for (JSONWriter::Options options : {checksWriter, compatibilityWriter}) {
        // Only checksWriter sets escapeSlash, so this tells the two traces apart.
        SCOPED_TRACE(options.escapeSlash ? "checks writer" : "compatibility writer");
        EXPECT_EQ(record.encoded(options), JSONWriter::dump(record.toJSON(), options));
    }
}

TEST(CorvaneHTMLCheck, ExactJSON) {
    const std::string html = "<p>a</p><br/><br /><!-- x --><!DOCTYPE html></p><DIV class=x>";
    // Supported is the score, 75. The 25-point shortfall splits 2:1 between the one error (16.67
    // Unsupported) and the one warning (8.33 Partial); the info finding takes no share. In each
    // warning, Score puts 100 on Unsupported for an error, on Partial for a warning and on
    // Supported for info. A hint goes under "1", an absent hint leaves NotesByNumber empty, and
    // the Slug comes from the title.
    const std::string expected =
        R"({"Platforms":{},"Total":{"Nodes":3,"Partial":8.333333333333332,"Supported":75,"Tests":16,)"
        R"("Unsupported":16.666666666666668},"Warnings":[)"
        R"({"Category":"html","Description":"a/b \u0026 \u003cc\u003e","Keywords":"",)"
        R"("NotesByNumber":{"1":"Use https://x"},"Results":[],)"
        R"("Score":{"Found":1,"Partial":0,"Supported":0,"Unsupported":100},"Slug":"javascript-detected",)"
        R"("Tags":[],"Title":"JavaScript detected","URL":""},)"
        R"({"Category":"html","Description":"m","Keywords":"","NotesByNumber":{"1":""},"Results":[],)"
        R"("Score":{"Found":1,"Partial":100,"Supported":0,"Unsupported":0},"Slug":"image-missing-alt-text",)"
        R"("Tags":[],"Title":"Image missing alt text","URL":""},)"
        R"({"Category":"html","Description":"n","Keywords":"","NotesByNumber":{},"Results":[],)"
        R"("Score":{"Found":1,"Partial":0,"Supported":100,"Unsupported":0},"Slug":"no-semantic-headings",)"
        R"("Tags":[],"Title":"No semantic headings","URL":""}]})";
    EXPECT_EQ(JSONWriter::dump(makeHTMLCheck(sampleReport(), html).toJSON(), compatibilityWriter), expected);
}

TEST(CorvaneHTMLCheck, TotalsAndCategoryWords) {
    using S = EmailCheckSeverity;
    using C = EmailCheckCategory;
    // total is the expected Total object. categories is each warning's category word in order,
    // each followed by a space.
    struct Row {
        const char* name;
        int score;
        std::vector<std::pair<C, S>> findings;
        const char* total;
        const char* categories;
    };
    // The rows fix the split rule. The shortfall from 100 goes to Unsupported and Partial with an
    // error weighing twice a warning. For example, one error and five warnings at score 47 give
    // 53·2/7 = 15.14 and 53·5/7 = 37.86. With only info findings the whole shortfall is Partial,
    // as in 93 giving 7. The category words map structure and content to html, resources to image,
    // compatibility to css and deliverability to others.
    const Row rows[] = {
        {"NoFindings", 100, {}, R"({"Nodes":0,"Partial":0,"Supported":100,"Tests":16,"Unsupported":0})", ""},
        {"TwoErrors",
         64,
         {{C::structure, S::error}, {C::resources, S::error}},
         R"({"Nodes":0,"Partial":0,"Supported":64,"Tests":16,"Unsupported":36})",
         "html image "},
        {"InfoOnly",
         93,
         {{C::deliverability, S::info}, {C::compatibility, S::info}},
         R"({"Nodes":0,"Partial":7,"Supported":93,"Tests":16,"Unsupported":0})",
         "others css "},
        {"WarningsOnly",
         79,
         {{C::content, S::warning}, {C::compatibility, S::warning}, {C::content, S::warning}},
         R"({"Nodes":0,"Partial":21,"Supported":79,"Tests":16,"Unsupported":0})",
         "html css html "},
        {"MixedNotWhole",
         0,
         {{C::structure, S::error}, {C::structure, S::error}, {C::content, S::warning}},
         R"({"Nodes":0,"Partial":20,"Supported":0,"Tests":16,"Unsupported":80})",
         "html html html "},
        {"OneErrorFiveWarnings",
         47,
         {{C::structure, S::error},
          {C::content, S::warning},
          {C::content, S::warning},
          {C::content, S::warning},
          {C::content, S::warning},
          {C::content, S::warning}},
         R"({"Nodes":0,"Partial":37.85714285714286,"Supported":47,"Tests":16,"Unsupported":15.142857142857142})",
         "html html html html html html "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EmailQualityReport report;
        report.score = row.score;
        for (const auto& [category, severity] : row.findings)
            report.checks.push_back(finding(category, severity, "t", "m", std::nullopt));
        // With empty HTML the record counts no nodes, so Nodes is 0 in every row.
        CorvaneHTMLCheck record = makeHTMLCheck(report, "");
        EXPECT_EQ(JSONWriter::dump(record.total.toJSON(), compatibilityWriter), row.total);
        std::string categories;
        for (const CorvaneHTMLCheck::Warning& warning : record.warnings)
            categories += warning.category + " ";
        EXPECT_EQ(categories, row.categories);
    }
}

// Letters are lower-cased beyond ASCII, and letters, digits and numeric characters are kept. Each
// run of anything else becomes one hyphen, and hyphens are trimmed at both ends. A title with
// nothing kept gives an empty slug.
TEST(CorvaneHTMLCheck, Slugify) {
    const std::pair<const char*, const char*> rows[] = {
        {"Image missing alt text", "image-missing-alt-text"},
        {"Plain-text part missing", "plain-text-part-missing"},
        {"  --Caf\xC3\xA9 \xE2\x84\x96"
         "5 \xE2\x80\x94 D\xC3\x89J\xC3\x80 vu!",
         "caf\xC3\xA9-5-d\xC3\xA9j\xC3\xA0-vu"},
        {"Cafe\xCC\x81\xF0\x9F\x91\x8D"
         "x",
         "cafe\xCC\x81-x"}, // the accent stays with its e
        {"Step \xE2\x85\xAB \xC2\xBD",
         "step-\xE2\x85\xBB-\xC2\xBD"}, // numerals: XII lower-cased, one half kept
        {"!?# --", ""},
        {"", ""},
    };
    for (const auto& [title, slug] : rows) {
        SCOPED_TRACE(title);
        EXPECT_EQ(slugify(title), slug);
    }
}

} // namespace
} // namespace postlark
