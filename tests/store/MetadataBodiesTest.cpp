// MetadataBodiesTest.cpp - body members cut from metadata.json text agree with the JSON parser.
#include "store/MetadataBodies.hpp"

#include "model/EmailMessage.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace postlark {
namespace {

using nlohmann::json;

// taken says whether split must accept the text.
struct SplitCase {
    std::string name;
    std::string text;
    bool taken; ///< whether the scanner takes the text (else the caller falls back to the parser)
};

void PrintTo(const SplitCase& row, std::ostream* os) {
    *os << row.name;
}

// Uses the store's own encoder on fields holding braces, quotes, backslashes, a NUL, a control
// byte and a four-byte emoji. The scanner therefore has to follow JSON string rules. sizeof minus
// 1 keeps the embedded NUL and drops only the terminator.
std::string storeWritten() {
    EmailMessage record;
    record.subject = "Braces {[\"]} and \\ in a subject";
    record.headers = {{"X-Odd", "}{]\"["}};
    record.htmlBody = "<p class=\"a\">caf\u00E9 \\ </p>\r\n\t\x01";
    static constexpr char withNUL[] = "NUL \0 and emoji \xF0\x9F\x98\x80 /";
    record.textBody = std::string(withNUL, sizeof withNUL - 1);
    record.plainTextBody = "";
    return encodeMetadataJSON(record);
}

class MetadataBodiesSplitTest : public ::testing::TestWithParam<SplitCase> {};

// An accepted text must also parse. Each returned body must equal the parsed value, absent keys
// must stay unset, and rest must parse to the object without the three body keys.
TEST_P(MetadataBodiesSplitTest, AgreesWithTheParser) {
    const SplitCase& row = GetParam();
    std::optional<json> parsed;
    // A parse failure leaves parsed empty, which matters only if split accepted the text.
    try {
        parsed = json::parse(row.text);
    } catch (const json::exception&) {
    }
    const unsigned all = MetadataBodies::html | MetadataBodies::text | MetadataBodies::plain;
    std::optional<MetadataBodies::Split> split = MetadataBodies::split(row.text, all, true);
    ASSERT_EQ(split.has_value(), row.taken);
    if (!split)
        return;
    ASSERT_TRUE(parsed) << "taken, but the parser rejects it";
    json withoutBodies = *parsed;
    const std::pair<const char*, const std::optional<std::string>*> bodies[] = {
        {"htmlBody", &split->htmlBody},
        {"textBody", &split->textBody},
        {"plainTextBody", &split->plainTextBody}};
    for (const auto& [key, value] : bodies) {
        SCOPED_TRACE(key);
        if (parsed->contains(key)) {
            ASSERT_TRUE(value->has_value());
            EXPECT_EQ(**value, (*parsed)[key].get<std::string>());
        } else {
            EXPECT_FALSE(value->has_value());
        }
        withoutBodies.erase(key);
    }
    EXPECT_EQ(json::parse(split->rest), withoutBodies);

    // Bodies not asked for are checked, not decoded.
    std::optional<MetadataBodies::Split> plainOnly =
        MetadataBodies::split(row.text, MetadataBodies::plain, false);
    ASSERT_TRUE(plainOnly);
    EXPECT_FALSE(plainOnly->htmlBody);
    EXPECT_FALSE(plainOnly->textBody);
    EXPECT_EQ(plainOnly->plainTextBody, split->plainTextBody);
    EXPECT_EQ(plainOnly->rest, "");
}

// RepeatedBody parses under nlohmann, yet the scanner must reject it, leaving such texts to the
// parser. The other false rows break the JSON string or object rules.
INSTANTIATE_TEST_SUITE_P(
    Texts, MetadataBodiesSplitTest,
    ::testing::Values(
        SplitCase{"StoreWritten", storeWritten(), true},
        SplitCase{"Compact", R"({"size":3,"htmlBody":"<b>","tags":["a","}"],"textBody":"t"})", true},
        SplitCase{"EmptyObject", " {\r\n} ", true},
        SplitCase{"EscapesAndPairedSurrogates",
                  R"({"plainTextBody":"q\" s\\ \/ \b\f\n\r\t \u00e9 \ud83d\ude00 \u0000"})", true},
        SplitCase{"BackslashBeforeTheClosingQuote", R"({"textBody":"ends in \\","x":"\\\""})", true},
        SplitCase{"LongPlainRunsAroundAnEscape",
                  "{\"textBody\":\"" + std::string(37, 'a') + "\\n" + std::string(41, 'b') + "\"}", true},
        SplitCase{"BodyNotAString", R"({"htmlBody":null,"textBody":"t"})", false},
        SplitCase{"RepeatedBody", R"({"textBody":"a","textBody":"b"})", false},
        SplitCase{"EscapedKey", R"({"text\u0042ody":"a"})", false},
        SplitCase{"RawControlCharacter", "{\"textBody\":\"a\x01\"}", false},
        SplitCase{"RawLineBreakInAPlainRun", "{\"textBody\":\"" + std::string(20, 'a') + "\n" + "\"}", false},
        SplitCase{"UnknownEscape", R"({"textBody":"\x41"})", false},
        SplitCase{"ShortUnicodeEscape", R"({"textBody":"\u12"})", false},
        SplitCase{"LoneHighSurrogate", R"({"textBody":"\ud800 x"})", false},
        SplitCase{"LoneLowSurrogate", R"({"textBody":"\udc00"})", false},
        SplitCase{"InvalidUTF8", "{\"htmlBody\":\"\xC3\x28\"}", false},
        SplitCase{"EncodedSurrogateUTF8", "{\"htmlBody\":\"\xED\xA0\x80\"}", false},
        SplitCase{"UnterminatedBody", R"({"textBody":"abc)", false},
        SplitCase{"TrailingComma", R"({"a":1,})", false}, SplitCase{"TrailingText", R"({"a":1} x)", false},
        SplitCase{"MismatchedBrackets", R"({"a":[1},"textBody":"t"})", false},
        SplitCase{"NotAnObject", R"(["textBody","t"])", false}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

} // namespace
} // namespace postlark
