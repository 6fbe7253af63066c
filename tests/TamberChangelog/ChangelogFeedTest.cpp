// ChangelogFeedTest.cpp - decoding the changelog document.
#include "TamberChangelog/ChangelogFeed.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using tamber::ChangelogFeed;

// A parameter row holds the name used for the test's instance and its output, the raw document,
// and whether decoding should succeed.
struct DecodeRow {
    const char* name;
    std::string json;
    bool decodes;
};

// GoogleTest prints a failing parameter through PrintTo; printing only the name keeps long JSON
// out of failure messages.
void PrintTo(const DecodeRow& row, std::ostream* out) {
    *out << row.name;
}

// Wraps entry in a schema-1 document's versions array. An empty entry gives an empty array, and
// comma-joined entries give several versions.
std::string document(const std::string& entry) {
    return R"({"schema":1,"app":"postlark","versions":[)" + entry + "]}";
}

std::string entryWith(const std::string& build) {
    // Builds a version entry whose build is the raw JSON text given, so a row can place any
    // number, string or null there.
    return R"({"version":"1.0","build":)" + build + R"(,"date":"2025-01-31","sections":[]})";
}

class ChangelogDecodeTest : public ::testing::TestWithParam<DecodeRow> {};

TEST_P(ChangelogDecodeTest, DecodesOnlyCompleteDocuments) {
    const DecodeRow& row = GetParam();
    const auto result = ChangelogFeed::decode(row.json);
    EXPECT_EQ(result.ok(), row.decodes) << result.error.toStdString();
    // A failure must carry a readable message. The check against "json.exception" ensures the
    // parser's raw exception text never reaches it.
    if (!row.decodes) {
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_FALSE(result.error.contains(QLatin1String("json.exception"))) << result.error.toStdString();
    }
}

// Taken together, the rows fix the rules. Build accepts the full signed 64-bit range and whole
// values written with a fraction such as 2.0, but refuses 2 to the 63rd, 1.5, text, null or a
// missing value. Schema may be zero or negative but must be present. App must be text. Versions
// must be an array. A section needs a type, and items must be strings. The decoder also refuses
// invalid UTF-8, a top-level array, HTML and empty input.
INSTANTIATE_TEST_SUITE_P(
    Documents, ChangelogDecodeTest,
    ::testing::Values(
        DecodeRow{"EmptyVersions", document(""), true},
        DecodeRow{"ZeroSchema", R"({"schema":0,"app":"","versions":[]})", true},
        DecodeRow{"NegativeSchema", R"({"schema":-7,"app":"x","versions":[]})", true},
        DecodeRow{"SmallestBuild", document(entryWith("-9223372036854775808")), true},
        DecodeRow{"LargestBuild", document(entryWith("9223372036854775807")), true},
        DecodeRow{"WholeNumberWithFraction", document(entryWith("2.0")), true},
        DecodeRow{"BuildTwoToThe63", document(entryWith("9223372036854775808")), false},
        DecodeRow{"BuildWithFraction", document(entryWith("1.5")), false},
        DecodeRow{"BuildAsText", document(entryWith("\"12\"")), false},
        DecodeRow{"BuildNull", document(entryWith("null")), false},
        DecodeRow{"BuildMissing", document(R"({"version":"1.0","date":"2025-01-31","sections":[]})"), false},
        DecodeRow{"SchemaMissing", R"({"app":"x","versions":[]})", false},
        DecodeRow{"AppNull", R"({"schema":1,"app":null,"versions":[]})", false},
        DecodeRow{"VersionsNotAList", R"({"schema":1,"app":"x","versions":{}})", false},
        DecodeRow{
            "ItemNotText",
            document(
                R"({"version":"1","build":1,"date":"d","sections":[{"name":"n","type":"new","items":[1]}]})"),
            false},
        DecodeRow{"SectionWithoutType",
                  document(R"({"version":"1","build":1,"date":"d","sections":[{"name":"n","items":[]}]})"),
                  false},
        DecodeRow{"InvalidUTF8", "{\"schema\":1,\"app\":\"\xff\xfe\",\"versions\":[]}", false},
        DecodeRow{"TopLevelArray", "[]", false},
        DecodeRow{"HTMLErrorPage", "<html><body>Not Found</body></html>", false},
        DecodeRow{"EmptyBody", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChangelogFeedTest, ReadsEveryFieldAndIgnoresUnknownKeys) {
    const std::string plain = R"({"schema":3,"app":"postlark","versions":[
        {"version":"1.2","build":12,"date":"2025-01-31","sections":[
            {"name":"New","type":"new","items":["**One**","Two"]}]},
        {"version":"1.1","build":11,"date":"2024/12/01","sections":[]}]})";
    // Carries the same data as plain, but adds unknown keys at the top, version and section
    // levels, with values of several JSON kinds.
    const std::string extra = R"({"schema":3,"app":"postlark","extra":[1],"versions":[
        {"version":"1.2","build":12,"date":"2025-01-31","more":null,"sections":[
            {"name":"New","type":"new","items":["**One**","Two"],"note":{"a":1}}]},
        {"version":"1.1","build":11,"date":"2024/12/01","sections":[]}]})";
    const auto result = ChangelogFeed::decode(plain);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const ChangelogFeed& feed = *result.value;
    EXPECT_EQ(feed.schema, 3);
    EXPECT_EQ(feed.app, "postlark");
    ASSERT_EQ(feed.versions.size(), 2u);
    // id() yields the version string, here "1.2".
    EXPECT_EQ(feed.versions[0].id(), "1.2");
    EXPECT_EQ(feed.versions[0].build, 12);
    ASSERT_EQ(feed.versions[0].sections.size(), 1u);
    EXPECT_EQ(feed.versions[0].sections[0].items, (QStringList{"**One**", "Two"}));
    // A date not in year-month-day form is shown as written.
    EXPECT_EQ(feed.versions[1].formattedDate(), "2024/12/01");
    const auto withExtra = ChangelogFeed::decode(extra);
    ASSERT_TRUE(withExtra.ok()) << withExtra.error.toStdString();
    // Equality with the plain decode shows that unknown keys are skipped without trace.
    EXPECT_EQ(*withExtra.value, feed);
}

TEST(ChangelogFeedTest, ErrorNamesTheWayToTheBadValue) {
    // The first entry is valid, so the error comes from the second. The path uses its zero-based
    // index, versions[1].build, and the message quotes it in curly quotes.
    const auto result = ChangelogFeed::decode(document(entryWith("1") + "," + entryWith("\"x\"")));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error,
              QString::fromUtf8("The value “versions[1].build” is not a whole number that fits in 64 bits."));
}

} // namespace
