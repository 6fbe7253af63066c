// EmailMessageTest.cpp - message records: metadata.json form, strict reading, inline rule, checksums.
#include "model/EmailMessage.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace postlark {
namespace {

using nlohmann::json;

// Tests EmailMessage, EmailAttachment and Mailbox: the metadata.json text encodeMetadataJSON
// writes, and the strict rules messageFromJSON and decodeMetadataJSON use to accept or reject a
// record. They also cover value behaviour: tag normalising, equality and hashing, the trash folder
// name, the inline rule and checksums. fullMessage fills every optional and holds two attachments,
// one complete and one bare. minimalMessage leaves each optional absent. Reading tests start from
// validObject, the JSON of fullMessage, and patch or erase only the keys they name, so each
// failure is traced to those keys.
const UUID messageID = *UUID::parse("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
const UUID attachmentID = *UUID::parse("11111111-2222-4333-8444-555555555555");

EmailAttachment sampleAttachment() {
    // The checksums are computed from "abc", whose MD5 the attachment-form test reads back, and
    // the size 3 matches that content.
    return EmailAttachment(attachmentID, "report.pdf", "application/pdf", 3,
                           EmailAttachment::Storage::file("INBOX/id/Attachments/report.pdf"), "cid-1@x", "2",
                           "attachment", EmailAttachment::Checksums::compute("abc"));
}

EmailMessage fullMessage() {
    // Tags are given unsorted and come back as {"Alpha", "work"}. The second attachment has a
    // random id, so tests compare its partID only against its own id text.
    return EmailMessage(
        messageID, "INBOX", Date{789012345.678}, "from@example.com", {"b@x", "a@x"}, "Hello \xE2\x9C\x93",
        "<p>hi</p>", "hi", "hi", "hi", "INBOX/id/raw.eml", 1234,
        {sampleAttachment(), EmailAttachment(UUID::random(), "logo.png", "image/png", 0,
                                             EmailAttachment::Storage::file("INBOX/id/Attachments/logo.png"),
                                             std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
        {{"Subject", "Hello"}, {"Envelope-From", "from@example.com"}}, true, "Archive", {"work", "Alpha"});
}

EmailMessage minimalMessage() {
    // Every optional is nullopt and every collection empty, so the writer's treatment of absent
    // values can be checked.
    return EmailMessage(messageID, "INBOX", Date{0}, "", {}, "", std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, "INBOX/id/raw.eml", std::nullopt, {}, {}, false, std::nullopt, {});
}

// ------------------------------------------------------------------------------------------------
// Writing

TEST(EmailMessageJSON, MinimalMessageLeavesAbsentFieldsOut) {
    json written = json::parse(encodeMetadataJSON(minimalMessage()));
    // Absent optionals leave their key out instead of writing null, while the read flag, tags,
    // attachments and headers are written even when false or empty.
    for (const char* key :
         {"htmlBody", "textBody", "bodyPreview", "plainTextBody", "size", "originalFolder"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(written.contains(key));
    }
    EXPECT_EQ(written["isRead"], json(false));
    EXPECT_EQ(written["tags"], json::array());
    EXPECT_EQ(written["attachments"], json::array());
    EXPECT_EQ(written["headers"], json::object());
    EXPECT_EQ(written["id"], "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
}

TEST(EmailMessageJSON, AttachmentFormHasStorageObjectAndOptionalKeysOnlyWhenPresent) {
    json full = toJSON(sampleAttachment());
    // Storage is an object with one key naming its kind, here "file", holding the relative path.
    EXPECT_EQ(full["storage"], json::parse(R"({"file":{"relativePath":"INBOX/id/Attachments/report.pdf"}})"));
    EXPECT_EQ(full["checksums"]["md5"], "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(full["partID"], "2");
    EXPECT_EQ(full["contentID"], "cid-1@x");

    auto bareAttachment = fullMessage().attachments[1];
    json bare = toJSON(bareAttachment);
    EXPECT_FALSE(bare.contains("contentID"));
    EXPECT_FALSE(bare.contains("disposition"));
    EXPECT_FALSE(bare.contains("checksums"));
    // With no partID set, the writer stores the attachment's id text in its place rather than
    // leaving the key out.
    EXPECT_EQ(bare["partID"], bareAttachment.id.string()) << "absent partID stores the id text";
}

TEST(EmailMessageJSON, MetadataIsPrettyPrintedWithSortedKeysAndTagsUnderTheirKey) {
    auto text = encodeMetadataJSON(fullMessage());
    // Keys are indented by two spaces and sorted, so "attachments" comes before "bodyPreview" and
    // "subject" before "tags".
    EXPECT_NE(text.find("\n  \"attachments\""), std::string::npos) << text;
    EXPECT_LT(text.find("\"attachments\""), text.find("\"bodyPreview\""));
    EXPECT_LT(text.find("\"subject\""), text.find("\"tags\""));
    EXPECT_EQ(text.find("storedTags"), std::string::npos);
    // Tags appear under "tags" in their normalised order, with no "storedTags" key.
    EXPECT_EQ(json::parse(text)["tags"], json::parse(R"(["Alpha","work"])"));
}

TEST(EmailMessageJSON, FullMessageRoundTrips) {
    auto message = fullMessage();
    // The round trip uses operator==, which the later tests show covers the read flag, absent
    // versus empty optionals and attachment storage.
    EXPECT_EQ(decodeMetadataJSON(encodeMetadataJSON(message)), message);
}

TEST(EmailMessageJSON, InvalidUTF8IsReplacedInsteadOfFailingTheWrite) {
    auto message = minimalMessage();
    message.subject = "bad \xFF\xFE bytes";
    message.headers["X-Raw"] = "\xC3";
    std::string text;
    ASSERT_NO_THROW(text = encodeMetadataJSON(message));
    auto read = decodeMetadataJSON(text);
    // Each invalid byte becomes one replacement sequence: the two bad subject bytes give two, and
    // the lone byte in the header gives one.
    EXPECT_EQ(read.subject, "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
    EXPECT_EQ(read.headers["X-Raw"], "\xEF\xBF\xBD");
}

TEST(EmailMessageJSON, DatesRoundTripExactlyAndIntegralOnesHaveNoFraction) {
    // Values that stress exact double printing: fractions with no short decimal form, a subnormal,
    // a literal just above 2^53, the largest finite double and the double right after an integer.
    const double values[] = {0.0,
                             1.0,
                             -1.0,
                             786297600.0,
                             789012345.678,
                             0.1,
                             1.0 / 3.0,
                             -978307200.123456789,
                             1e-310, // subnormal
                             9007199254740993.0,
                             1e300,
                             DBL_MAX,
                             std::nextafter(789012345.0, 1e9)};
    for (double seconds : values) {
        SCOPED_TRACE(seconds);
        auto message = minimalMessage();
        message.receivedAt = Date{seconds};
        auto text = encodeMetadataJSON(message);
        // Exact equality, with no tolerance: the written text must carry enough digits to read
        // back the very same double.
        EXPECT_EQ(decodeMetadataJSON(text).receivedAt.secondsSinceReference, seconds);
    }
    auto message = minimalMessage();
    message.receivedAt = Date{786297600.0};
    // An integral date is written as a bare integer, 786297600 rather than 786297600.0, and the
    // comma shows the number ends there.
    EXPECT_NE(encodeMetadataJSON(message).find("\"receivedAt\": 786297600,"), std::string::npos);
}

// ------------------------------------------------------------------------------------------------
// Reading

json validObject() {
    return toJSON(fullMessage());
}

TEST(EmailMessageJSON, MissingOrNullReadFlagAndTagsReadAsUnreadWithoutTags) {
    // Missing and null both read as defaults for the read flag and tags, whereas a null subject,
    // id or headers is rejected, as the read cases show.
    for (bool useNull : {false, true}) {
        SCOPED_TRACE(useNull ? "null" : "missing");
        json object = validObject();
        object.erase("isRead");
        object.erase("tags");
        if (useNull) {
            object["isRead"] = nullptr;
            object["tags"] = nullptr;
        }
        auto message = messageFromJSON(object);
        EXPECT_FALSE(message.isRead);
        EXPECT_TRUE(message.tags().empty());
    }
}

TEST(EmailMessageJSON, TagsAreNormalisedOnReading) {
    json object = validObject();
    object["tags"] = json::array({"Foo", "foo", " bar!"});
    // Normalising trims, strips characters such as '!' and drops a case-insensitive duplicate,
    // keeping its first spelling. It then sorts without regard to case, so {"Foo", "foo", " bar!"}
    // becomes {"bar", "Foo"}.
    EXPECT_EQ(messageFromJSON(object).tags(), (std::vector<std::string>{"bar", "Foo"}));
}

TEST(EmailMessageJSON, AttachmentWithoutPartIDTakesUpperCaseIdText) {
    for (bool useNull : {false, true}) {
        SCOPED_TRACE(useNull ? "null" : "missing");
        json object = toJSON(sampleAttachment());
        object["id"] = "abcdef01-2345-4678-89ab-cdef01234567";
        object.erase("partID");
        if (useNull)
            object["partID"] = nullptr;
        // The id is stored in lower case, yet the fallback partID is its upper-case text.
        EXPECT_EQ(attachmentFromJSON(object).partID, "ABCDEF01-2345-4678-89AB-CDEF01234567");
    }
}

/// Top-level keys that replace those of a valid metadata object (null stays null), and whether
/// reading must succeed.
struct ReadCase {
    const char* name;
    // A JSON object merged over the valid object with update, so each of its top-level keys
    // replaces the whole value, including the entire attachments array.
    const char* patch;
    bool readable;
    const char* message = nullptr; // exact error text, when the format fixes one
};

void PrintTo(const ReadCase& row, std::ostream* out) {
    *out << row.name << " " << row.patch;
}

class EmailMessageReading : public testing::TestWithParam<ReadCase> {};

TEST_P(EmailMessageReading, AcceptsOrRejectsTheWholeRecord) {
    const auto& row = GetParam();
    json object = validObject();
    // update merges only at the top level, so a patch cannot change a single attachment field.
    object.update(json::parse(row.patch));
    if (row.readable) {
        EXPECT_NO_THROW(messageFromJSON(object));
        return;
    }
    try {
        messageFromJSON(object);
        // Reaching this line means nothing was thrown. An exception of another type than
        // RecordDecodingError escapes the catch and fails the test as well.
        ADD_FAILURE() << "read succeeded";
    } catch (const RecordDecodingError& error) {
        if (row.message) {
            EXPECT_STREQ(error.what(), row.message);
        }
    }
}

// The exact text expected when the storage object holds no known kind key, whether it is empty or
// holds only unknown keys.
constexpr const char* keyCountError = "Invalid number of keys found, expected one.";

// clang-format off
// Attachment rows give the complete attachment array.
#define ATTACHMENT(extra)                                                                                   \
    R"({"attachments":[{"id":"11111111-2222-4333-8444-555555555555","fileName":"f","mimeType":"m","size":1)" \
    extra "}]}"
#define STORAGE R"(,"storage":{"file":{"relativePath":"p"}})"

// Rows show what is accepted: unknown keys, lower-case ids, and null for the optional bodies, size
// and originalFolder. A size written as 1e3 passes because it is integral. Rejected are 1.5, 2^63
// (one past the signed 64-bit maximum) and any value of the wrong JSON type. Storage needs a
// relative path, checksums need all three digests, and null checksums read as absent.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmailMessageReading,
    testing::Values(
        ReadCase{"UnknownKeysIgnored", R"({"extra":1,"headers":{"A":"b"}})", true},
        ReadCase{"LowerCaseId", R"({"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"})", true},
        ReadCase{"NullOptionalBody", R"({"htmlBody":null,"size":null,"originalFolder":null})", true},
        ReadCase{"IntegralFloatSize", R"({"size":1e3})", true},
        ReadCase{"IntegerDate", R"({"receivedAt":5})", true},
        ReadCase{"NullId", R"({"id":null})", false},
        ReadCase{"MalformedId", R"({"id":"not-a-uuid"})", false},
        ReadCase{"NumericFolder", R"({"folder":3})", false},
        ReadCase{"TextDate", R"({"receivedAt":"2024-01-01"})", false},
        ReadCase{"NullSubject", R"({"subject":null})", false},
        ReadCase{"RecipientNotText", R"({"recipients":["a@x",5]})", false},
        ReadCase{"RecipientsNotArray", R"({"recipients":"a@x"})", false},
        ReadCase{"NullRawPath", R"({"rawDataRelativePath":null})", false},
        ReadCase{"NullAttachments", R"({"attachments":null})", false},
        ReadCase{"NullHeaders", R"({"headers":null})", false},
        ReadCase{"HeaderValueNotText", R"({"headers":{"A":1}})", false},
        ReadCase{"FractionalSize", R"({"size":1.5})", false},
        ReadCase{"SizeTooLarge", R"({"size":9223372036854775808})", false},
        ReadCase{"TextSize", R"({"size":"12"})", false},
        ReadCase{"TextReadFlag", R"({"isRead":"yes"})", false},
        ReadCase{"NumericReadFlag", R"({"isRead":1})", false},
        ReadCase{"TagsNotArray", R"({"tags":"a"})", false},
        ReadCase{"NumericBody", R"({"htmlBody":5})", false},
        ReadCase{"AttachmentComplete", ATTACHMENT(STORAGE), true},
        ReadCase{"StorageWithExtraKey", ATTACHMENT(R"(,"storage":{"file":{"relativePath":"p"},"x":1})"), true},
        ReadCase{"StorageEmpty", ATTACHMENT(R"(,"storage":{})"), false, keyCountError},
        ReadCase{"StorageOnlyUnknownKey", ATTACHMENT(R"(,"storage":{"x":{"relativePath":"p"}})"), false,
                 keyCountError},
        ReadCase{"StorageWithoutPath", ATTACHMENT(R"(,"storage":{"file":{}})"), false},
        ReadCase{"StorageNotObject", ATTACHMENT(R"(,"storage":"p")"), false},
        ReadCase{"AttachmentWithoutStorage", ATTACHMENT(""), false},
        ReadCase{"AttachmentMalformedId",
                 R"({"attachments":[{"id":"x","fileName":"f","mimeType":"m","size":1)" STORAGE "}]}", false},
        ReadCase{"ChecksumsComplete", ATTACHMENT(STORAGE R"(,"checksums":{"md5":"a","sha1":"b","sha256":"c"})"),
                 true},
        ReadCase{"ChecksumsIncomplete", ATTACHMENT(STORAGE R"(,"checksums":{"md5":"a","sha1":"b"})"), false},
        ReadCase{"NullChecksumsAbsent", ATTACHMENT(STORAGE R"(,"checksums":null)"), true}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

#undef ATTACHMENT
#undef STORAGE
// clang-format on

TEST(EmailMessageJSON, EveryRequiredKeyIsRequired) {
    // Removing any one required key on its own must fail the whole record.
    for (const char* key : {"id", "folder", "receivedAt", "envelopeFrom", "recipients", "subject",
                            "rawDataRelativePath", "attachments", "headers"}) {
        SCOPED_TRACE(key);
        json object = validObject();
        object.erase(key);
        EXPECT_THROW(messageFromJSON(object), RecordDecodingError);
    }
    for (const char* key : {"id", "fileName", "mimeType", "size", "storage"}) {
        SCOPED_TRACE(std::string("attachment ") + key);
        json object = validObject();
        // Index 1 is the bare attachment, so even a minimal attachment needs all five of these
        // keys.
        object["attachments"][1].erase(key);
        EXPECT_THROW(messageFromJSON(object), RecordDecodingError) << "one bad attachment fails the message";
    }
}

TEST(EmailMessageJSON, NonJSONAndNonObjectTextFailWithRecordError) {
    // Empty text, truncated JSON, an array or number at the top level, plain words and invalid
    // UTF-8 inside a string must all be reported as RecordDecodingError.
    for (const char* text : {"", "{", "[]", "42", "not json", "{\"id\": \"\xFF\"}"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decodeMetadataJSON(text), RecordDecodingError);
    }
}

// ------------------------------------------------------------------------------------------------
// Behaviour of the records

TEST(EmailMessage, TagsAreNormalisedByInitialiserAndSetter) {
    auto message = minimalMessage();
    // The blank tag is dropped, and "a" goes as a case-insensitive duplicate of "A", which came
    // first.
    message.setTags({"b", "A", "a", "  "});
    EXPECT_EQ(message.tags(), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(fullMessage().tags(), (std::vector<std::string>{"Alpha", "work"}));
}

TEST(EmailMessage, ReadFlagTakesPartInEqualityAndHash) {
    auto message = fullMessage();
    auto copy = message;
    EXPECT_EQ(copy, message);
    EXPECT_EQ(std::hash<EmailMessage>{}(copy), std::hash<EmailMessage>{}(message));
    // Flipping only isRead changes both equality and the hash.
    copy.isRead = !copy.isRead;
    EXPECT_NE(copy, message);
    EXPECT_NE(std::hash<EmailMessage>{}(copy), std::hash<EmailMessage>{}(message));
}

TEST(EmailMessage, AbsentDiffersFromEmptyInEqualityAndHash) {
    auto message = minimalMessage();
    auto copy = message;
    // An empty htmlBody differs from an absent one in both equality and hash.
    copy.htmlBody = "";
    EXPECT_NE(copy, message);
    EXPECT_NE(std::hash<EmailMessage>{}(copy), std::hash<EmailMessage>{}(message));
    auto attachment = sampleAttachment();
    auto changed = attachment;
    // Attachment equality and hashValue both take the storage path into account.
    changed.storage.relativePath += "x";
    EXPECT_NE(changed, attachment);
    EXPECT_NE(hashValue(changed), hashValue(attachment));
}

TEST(EmailMessage, TrashIsTheExactFolderName) {
    auto message = minimalMessage();
    // Trash detection is a case-sensitive match on the exact folder name ".Trash".
    message.folder = ".Trash";
    EXPECT_TRUE(message.isInTrash());
    message.folder = ".trash";
    EXPECT_FALSE(message.isInTrash());
}

TEST(Mailbox, DisplayNameAndTrashTest) {
    struct Row {
        const char* name;
        const char* displayName;
        bool isTrash;
    };
    // Only ".Trash" shows as "Trash" and counts as trash; other names, a plain "Trash" folder
    // among them, show as stored.
    for (const auto& row : {Row{".Trash", "Trash", true}, Row{".trash", ".trash", false},
                            Row{"Trash", "Trash", false}, Row{"INBOX", "INBOX", false}}) {
        SCOPED_TRACE(row.name);
        Mailbox mailbox{row.name, {}};
        EXPECT_EQ(mailbox.displayName(), row.displayName);
        EXPECT_EQ(mailbox.isTrash(), row.isTrash);
    }
}

TEST(Mailbox, EqualityComparesMessagesByValue) {
    auto message = std::make_shared<EmailMessage>(minimalMessage());
    auto copy = std::make_shared<EmailMessage>(*message);
    Mailbox a{"inbox", {message}};
    Mailbox b{"inbox", {copy}};
    // Mailbox equality and hashing compare the records pointed to, not the pointers, while the
    // name is compared case-sensitively.
    EXPECT_EQ(a, b) << "distinct but equal records";
    EXPECT_EQ(std::hash<Mailbox>()(a), std::hash<Mailbox>()(b));

    auto read = std::make_shared<EmailMessage>(*message);
    read->isRead = true;
    EXPECT_NE(a, (Mailbox{"inbox", {read}}));
    EXPECT_NE(a, (Mailbox{"Inbox", {copy}}));
    EXPECT_NE(a, (Mailbox{"inbox", {}}));
}

TEST(EmailAttachment, InlineRule) {
    struct Row {
        const char* name;
        std::optional<std::string> disposition;
        std::optional<std::string> contentID;
        bool isInline;
    };
    // Inline in any case is inline. An attachment disposition stays not inline even with a content
    // id. With no disposition, any present content id makes the part inline, even an empty one.
    // Another disposition is inline only with a content id. The disposition is not trimmed.
    const Row rows[] = {
        {"upper-case inline", "INLINE", std::nullopt, true},
        {"attachment with content id", "Attachment", "cid@x", false},
        {"no disposition, empty content id", std::nullopt, "", true},
        {"no disposition, no content id", std::nullopt, std::nullopt, false},
        {"other disposition without content id", "form-data", std::nullopt, false},
        {"other disposition with content id", "form-data", "cid@x", true},
        {"padded inline is not trimmed", " inline", std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto attachment = sampleAttachment();
        attachment.disposition = row.disposition;
        attachment.contentID = row.contentID;
        EXPECT_EQ(attachment.isInline(), row.isInline);
    }
}

TEST(EmailAttachment, ChecksumsMatchStandardDigests) {
    struct Row {
        const char* name;
        std::string content;
        const char* md5;
        const char* sha1;
        const char* sha256;
    };
    // The expected values are the standard MD5, SHA-1 and SHA-256 digests of each input, compared
    // as lower-case hex text.
    const Row rows[] = {
        {"empty", "", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Spans many internal chunks and ends in a partial one.
        {"million a", std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21",
         "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto sums = EmailAttachment::Checksums::compute(row.content);
        EXPECT_EQ(sums.md5, row.md5);
        EXPECT_EQ(sums.sha1, row.sha1);
        EXPECT_EQ(sums.sha256, row.sha256);
    }
}

} // namespace
} // namespace postlark
