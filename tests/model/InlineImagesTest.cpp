// InlineImagesTest.cpp - cid: reference rewriting and inline images as data URIs.
#include "model/InlineImages.hpp"

#include "support/AttachmentData.hpp"
#include "support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace postlark {
namespace {

// `calls` records each resolver lookup, so a row fixes both how many lookups happen and their
// order.
struct ReplaceCase {
    const char* name;
    std::string html;
    std::map<std::string, std::string> known; // content ID -> replacement
    std::string expected;
    std::vector<std::string> calls; // resolver calls in order
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplaceCIDReferences : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceCIDReferences, Rows) {
    const ReplaceCase& c = GetParam();
    std::vector<std::string> calls;
    const std::string result =
        replaceCIDReferences(c.html, [&](const std::string& id) -> std::optional<std::string> {
            calls.push_back(id);
            const auto found = c.known.find(id);
            return found == c.known.end() ? std::nullopt : std::optional<std::string>(found->second);
        });
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(calls, c.calls);
}

// The "cid:" prefix matches in any case, but IDs are looked up exactly. Each reference gets two
// lookups, the raw ID and then its percent-decoded form, and both happen even when the raw form is
// found or has no escapes. The raw result is used when both match. The ID ends at a quote, a
// parenthesis or any whitespace, including a non-ASCII space. An empty ID is not looked up, and in
// "cid:cid:y" the ID is "cid:y".
INSTANTIATE_TEST_SUITE_P(
    Rows, ReplaceCIDReferences,
    ::testing::Values(
        ReplaceCase{"NoReference", "<p>cid without colon, CID</p>", {}, "<p>cid without colon, CID</p>", {}},
        ReplaceCase{"AnyCasePrefixExactID",
                    "<img src=\"CID:Logo\"><img src='cid:logo'>",
                    {{"Logo", "X"}},
                    "<img src=\"X\"><img src='cid:logo'>",
                    {"logo", "logo", "Logo", "Logo"}},
        ReplaceCase{"PercentDecodedTried",
                    "<img src=cid:logo%40example>",
                    {{"logo@example", "D"}},
                    "<img src=D>",
                    {"logo%40example", "logo@example"}},
        ReplaceCase{"RawFormWins", "cid:a%41", {{"a%41", "raw"}, {"aA", "decoded"}}, "raw", {"a%41", "aA"}},
        ReplaceCase{"InvalidEscapeKeepsRaw", "cid:a%zz b", {}, "cid:a%zz b", {"a%zz", "a%zz"}},
        ReplaceCase{"StopsAtParenthesis",
                    "style=\"background:url(cid:bg)\"",
                    {{"bg", "data:x"}},
                    "style=\"background:url(data:x)\"",
                    {"bg", "bg"}},
        ReplaceCase{"StopsAtUnicodeSpace",
                    "cid:a\xC2\xA0"
                    "b",
                    {{"a", "Z"}},
                    "Z\xC2\xA0"
                    "b",
                    {"a", "a"}},
        ReplaceCase{
            "EmptyIDIsNoReference", "cid:\"x\" cid:cid:y", {}, "cid:\"x\" cid:cid:y", {"cid:y", "cid:y"}},
        ReplaceCase{"UnknownStaysOthersReplaced",
                    "cid:a cid:nope cid:a",
                    {{"a", "1"}},
                    "1 cid:nope 1",
                    {"a", "a", "nope", "nope", "a", "a"}}),
    [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

TEST(ReplaceCIDReferencesInput, HostileInputIsScannedOnce) {
    // 8 MiB of overlapping prefixes: one reference that spans everything up to the quote.
    std::string html;
    for (int i = 0; i < 2 * 1024 * 1024; ++i)
        html += "cid:";
    html += "\"";
    int calls = 0;
    const std::string result =
        replaceCIDReferences(html, [&](const std::string&) -> std::optional<std::string> {
            ++calls;
            return "R";
        });
    // Two calls means the run of 2 Mi prefixes was read as a single reference from the first
    // "cid:" up to the quote, looked up raw and decoded, and not rescanned from each later "cid:".
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(result, "R\"");
    EXPECT_EQ(replaceCIDReferences(html, CIDResolver()), html) << "no resolver, no change";
}

// Each test gets its own temporary directory, and attachments name their files relative to
// `root_`.
class InlineCIDImages : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = directory_.path();
        std::filesystem::create_directories(root_ / "box" / "ID" / "Attachments");
        // The explicit length 6 keeps the NUL byte in the written file, and the data URI expected
        // below is these six bytes in base64.
        std::ofstream(root_ / "box/ID/Attachments/logo.png", std::ios::binary)
            << std::string("\x89PNG\0\1", 6);
    }

    static EmailAttachment attachment(std::optional<std::string> contentID, std::string path,
                                      std::string mimeType) {
        return postlark::testing::AttachmentData()
            .type(std::move(mimeType))
            .contentID(std::move(contentID))
            .file(std::move(path))
            .record;
    }

    postlark::testing::TemporaryDirectory directory_;
    std::filesystem::path root_;
};

// The plain and the percent-encoded reference both become the file's data URI. "cid:gone" stays
// because its file is missing. "cid:Logo@example" stays because IDs match by case, and the
// attachment without an ID is never a candidate.
TEST_F(InlineCIDImages, EmbedsReferencedAttachments) {
    const std::vector<EmailAttachment> attachments = {
        attachment("logo@example", "box/ID/Attachments/logo.png", "image/png"),
        attachment("gone", "box/ID/Attachments/missing.png", "image/png"),
        attachment(std::nullopt, "box/ID/Attachments/logo.png", "image/png"),
        attachment("logo@example", "box/ID/Attachments/missing.png", "image/gif"), // duplicate ID: first wins
    };
    const std::string uri = "data:image/png;base64,iVBORwAB";
    EXPECT_EQ(inlineCIDImages("<img src=\"cid:logo@example\"><img src=\"cid:logo%40example\">"
                              "<img src=\"cid:gone\"><img src=\"cid:Logo@example\">",
                              attachments, root_),
              "<img src=\"" + uri + "\"><img src=\"" + uri +
                  "\"><img src=\"cid:gone\"><img src=\"cid:Logo@example\">");
}

// Neither attachment has a usable content ID, so nothing matches "cid:logo" even though the file
// exists.
TEST_F(InlineCIDImages, WithoutContentIDsNothingChanges) {
    const std::string html = "<img src=\"cid:logo\">";
    EXPECT_EQ(inlineCIDImages(html,
                              {attachment(std::nullopt, "box/ID/Attachments/logo.png", "image/png"),
                               attachment("", "box/ID/Attachments/logo.png", "image/png")},
                              root_),
              html);
}

} // namespace
} // namespace postlark
