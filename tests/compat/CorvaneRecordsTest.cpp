// CorvaneRecordsTest.cpp - exact JSON texts of the compatibility records and request body decoding.
#include "compat/CorvaneRecords.hpp"

#include "compat/CorvaneJSON.hpp"
#include "compat/CorvaneRoutes.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace postlark {
namespace {

/// The body the compatibility JSON writer sends for a record.
std::string written(const nlohmann::json& value) {
    // Every record must come back as a 200 JSON answer. A mismatch is reported, but the body is
    // still returned for the caller's comparison.
    APIResponse response = CorvaneJSON::response(value);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, "application/json");
    return response.body;
}

// Members are written in sorted key order with no spaces. A default page writes zeros and empty
// arrays instead of leaving members out.
TEST(CorvaneRecordJSON, EmptyPageWritesEveryMemberInKeyOrder) {
    EXPECT_EQ(written(CorvaneMessagesResponse{}.toJSON()),
              R"({"count":0,"messages":[],"messages_count":0,"messages_unread":0,"start":0,"tags":[],)"
              R"("total":0,"unread":0})");
}

TEST(CorvaneRecordJSON, SummaryWritesAbsentRecipientsAsNullAndEmptyListsAsArrays) {
    CorvaneMessageSummary summary{
        .attachments = 2,
        .bcc = std::nullopt,
        .cc = std::nullopt,
        .created = "2025-03-04T08:05:07Z",
        .from = {"", "ann@example.test"},
        .id = "0F6C1E2A-0000-4000-8000-000000000001",
        .messageID = "m1@example.test",
        .read = true,
        .replyTo = {},
        .size = 1234,
        .snippet = "see https://example.test/a",
        .subject = "<b>&",
        .tags = {},
        .to = std::nullopt,
        .username = "alice",
    };
    EXPECT_EQ(
        written(summary.toJSON()),
        R"({"Attachments":2,"Bcc":null,"Cc":null,"Created":"2025-03-04T08:05:07Z",)"
        R"("From":{"Address":"ann@example.test","Name":""},"ID":"0F6C1E2A-0000-4000-8000-000000000001",)"
        R"("MessageID":"m1@example.test","Read":true,"ReplyTo":[],"Size":1234,)"
        R"("Snippet":"see https://example.test/a","Subject":"\u003cb\u003e\u0026","Tags":[],"To":null,)"
        R"("Username":"alice"})");

    // Once set, even a single-entry list is an array of address objects, with Address before Name.
    summary.to = std::vector<CorvaneAddress>{{"Bob", "bob@example.test"}};
    EXPECT_NE(written(summary.toJSON()).find(R"("To":[{"Address":"bob@example.test","Name":"Bob"}])"),
              std::string::npos);
}

// Unlike the summary, the detail record has no optional lists. Every list is an array even when
// empty, and nested records such as ListUnsubscribe are written in full.
TEST(CorvaneRecordJSON, DetailWithEveryListEmptyHasNoNull) {
    EXPECT_EQ(written(CorvaneMessageDetail{}.toJSON()),
              R"({"Attachments":[],"Bcc":[],"Cc":[],"Date":"","From":{"Address":"","Name":""},"HTML":"",)"
              R"("ID":"","Inline":[],"ListUnsubscribe":{"Errors":"","Header":"","HeaderPost":"","Links":[]},)"
              R"("MessageID":"","ReplyTo":[],"ReturnPath":"","Size":0,"Subject":"","Tags":[],"Text":"",)"
              R"("To":[],"Username":""})");
}

// All three checksum members are written, and an empty content ID is kept as an empty string.
TEST(CorvaneRecordJSON, AttachmentCarriesAllChecksumMembers) {
    CorvaneAttachment attachment{.checksums = {"m", "s1", "s256"},
                                 .contentID = "",
                                 .contentType = "image/png",
                                 .fileName = "a.png",
                                 .partID = "2.1",
                                 .size = 7};
    EXPECT_EQ(
        written(attachment.toJSON()),
        R"({"Checksums":{"MD5":"m","SHA1":"s1","SHA256":"s256"},"ContentID":"","ContentType":"image/png",)"
        R"("FileName":"a.png","PartID":"2.1","Size":7})");
}

// Tags maps each name to a count, so with no tags it is an empty object, not an array.
// RuntimeStats writes all its counters even when they are zero.
TEST(CorvaneRecordJSON, InfoWritesNoTagsAsEmptyObject) {
    CorvaneInfo info{.database = "/store",
                     .databaseSize = 0,
                     .latestVersion = "disabled",
                     .messages = 0,
                     .runtimeStats = {},
                     .tags = {},
                     .unread = 0,
                     .version = "9.9"};
    EXPECT_EQ(written(info.toJSON()),
              R"({"Database":"/store","DatabaseSize":0,"LatestVersion":"disabled","Messages":0,)"
              R"("RuntimeStats":{"Memory":0,"MessagesDeleted":0,"SMTPAccepted":0,"SMTPAcceptedSize":0,)"
              R"("SMTPIgnored":0,"SMTPRejected":0,"Uptime":0},"Tags":{},"Unread":0,"Version":"9.9"})");
    info.tags = {{"work", 2}};
    EXPECT_NE(written(info.toJSON()).find(R"("Tags":{"work":2})"), std::string::npos);
}

// MARK: - Request bodies

enum class Body { update, remove, tagsSet, rename };

struct DecodeCase {
    std::string name;
    Body record;
    std::string body;
    std::string expected; // "fail", or the decoded fields ("-" for absent)
};

void PrintTo(const DecodeCase& row, std::ostream* os) {
    *os << row.name << ": " << row.body;
}

// Renders an optional field for the expectations: "-" when absent, true/false for booleans, a
// quoted string, or a bracketed list of quoted items. The quotes make leading and trailing blanks
// visible.
template <class T> std::string describe(const std::optional<T>& value) {
    if (!value)
        return "-";
    if constexpr (std::is_same_v<T, bool>) {
        return *value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "'" + *value + "'";
    } else {
        std::string text = "[";
        for (const auto& item : *value)
            text += (text.size() > 1 ? "," : "") + ("'" + item + "'");
        return text + "]";
    }
}

// Runs the decoder chosen by record and flattens its fields into one line, or returns "fail" when
// decoding gives nothing.
std::string decoded(Body record, const std::string& body) {
    switch (record) {
    case Body::update:
        if (auto request = MessagesUpdateRequest::decode(body))
            return "ids=" + describe(request->ids) + " read=" + describe(request->read) +
                   " search=" + describe(request->search);
        return "fail";
    case Body::remove:
        if (auto request = MessagesDeleteRequest::decode(body))
            return "ids=" + describe(request->ids);
        return "fail";
    case Body::tagsSet:
        if (auto request = TagsSetRequest::decode(body))
            return "ids=" + describe(request->ids) + " tags=" + describe(request->tags);
        return "fail";
    case Body::rename:
        if (auto request = TagRenameRequest::decode(body))
            return "name=" + describe(request->name);
        return "fail";
    }
    // Reached only for a value outside the four enumerators.
    return "unknown record";
}

class CorvaneRequestDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CorvaneRequestDecoding, YieldsTheFieldsOrFails) {
    EXPECT_EQ(decoded(GetParam().record, GetParam().body), GetParam().expected);
}

// The rows fix the decoding rules. The body must be exactly one JSON object, with nothing after it
// and no comments. Keys match only in their exact case, and unknown keys are skipped. Null counts
// as absent, while an empty array stays present. Any field of the wrong JSON type fails the whole
// body. Strings keep their blanks untrimmed.
INSTANTIATE_TEST_SUITE_P(
    Table, CorvaneRequestDecoding,
    ::testing::Values(DecodeCase{"UpdateEmptyObject", Body::update, "{}", "ids=- read=- search=-"},
                      DecodeCase{"DeleteEmptyObject", Body::remove, "{}", "ids=-"},
                      DecodeCase{"TagsSetEmptyObject", Body::tagsSet, "{}", "ids=- tags=-"},
                      DecodeCase{"RenameEmptyObject", Body::rename, "{}", "name=-"},
                      DecodeCase{"NullIsAbsent", Body::update, R"({"IDs":null,"Read":null,"Search":null})",
                                 "ids=- read=- search=-"},
                      DecodeCase{"EmptyArrayStaysPresent", Body::remove, R"({"IDs":[]})", "ids=[]"},
                      DecodeCase{"LowerCaseKeyIgnored", Body::remove, R"({"ids":["a"]})", "ids=-"},
                      DecodeCase{"AllFields", Body::update,
                                 R"({"IDs":["a","B"],"Read":false,"Search":" is:unread "})",
                                 "ids=['a','B'] read=false search=' is:unread '"},
                      DecodeCase{"UnknownKeysIgnored", Body::tagsSet,
                                 R"({"IDs":["x"],"Tags":[" t "],"Other":{"y":[1]}})",
                                 "ids=['x'] tags=[' t ']"},
                      DecodeCase{"RenameKeepsBlanks", Body::rename, R"({"Name":" New "})", "name=' New '"},
                      DecodeCase{"NumberInIDs", Body::update, R"({"IDs":["a",1]})", "fail"},
                      DecodeCase{"IDsNotArray", Body::remove, R"({"IDs":5})", "fail"},
                      DecodeCase{"ReadAsString", Body::update, R"({"Read":"true"})", "fail"},
                      DecodeCase{"ReadAsNumber", Body::update, R"({"Read":1})", "fail"},
                      DecodeCase{"SearchAsArray", Body::update, R"({"Search":["x"]})", "fail"},
                      DecodeCase{"TagsAsString", Body::tagsSet, R"({"Tags":"x"})", "fail"},
                      DecodeCase{"NameAsNumber", Body::rename, R"({"Name":1})", "fail"},
                      DecodeCase{"TopLevelArray", Body::remove, R"([{"IDs":[]}])", "fail"},
                      DecodeCase{"TopLevelString", Body::rename, R"("x")", "fail"},
                      DecodeCase{"TopLevelNull", Body::update, "null", "fail"},
                      DecodeCase{"WhiteSpaceOnly", Body::remove, " \n", "fail"},
                      DecodeCase{"ZeroBytes", Body::remove, "", "fail"},
                      DecodeCase{"TruncatedJSON", Body::tagsSet, R"({"IDs":["a")", "fail"},
                      DecodeCase{"TrailingText", Body::remove, "{} x", "fail"},
                      DecodeCase{"Comment", Body::remove, "{/* c */}", "fail"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace postlark
