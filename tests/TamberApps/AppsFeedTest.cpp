// AppsFeedTest.cpp - decoding the app catalogue and reading entry colours.
#include "TamberApps/AppsFeed.hpp"
#include "TamberApps/ColorFromHex.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using tamber::AppsFeed;

struct DecodeRow {
    const char* name;
    std::string json;
    bool decodes;
};

void PrintTo(const DecodeRow& row, std::ostream* out) {
    *out << row.name;
}

// Wraps entry text in a schema 1 document; entryWith gives an entry with only the required keys,
// and its extra fields must begin with a comma.
std::string catalogue(const std::string& entry) {
    return R"({"schema":1,"apps":[)" + entry + "]}";
}

std::string entryWith(const std::string& fields) {
    return R"({"slug":"quill","name":"Quill","url":"https://tarnwright.com/quill")" + fields + "}";
}

class AppsDecodeTest : public ::testing::TestWithParam<DecodeRow> {};

// A failed decode must carry a non-empty error, and that error is printed whenever the outcome
// differs from the row.
TEST_P(AppsDecodeTest, DecodesOnlyCompleteDocuments) {
    const auto result = AppsFeed::decode(GetParam().json);
    EXPECT_EQ(result.ok(), GetParam().decodes) << result.error.toStdString();
    if (!GetParam().decodes) {
        EXPECT_FALSE(result.error.isEmpty());
    }
}

// Accepted: empty list, unknown keys, null optional fields and a negative schema. Rejected: a
// schema that is missing, fractional or at 2^63; a number that overflows; 100,000 nested brackets;
// required keys missing, null or of the wrong type; an empty or unparseable URL; an empty icon;
// invalid UTF-8; and HTML.
INSTANTIATE_TEST_SUITE_P(
    Documents, AppsDecodeTest,
    ::testing::Values(
        DecodeRow{"EmptyList", R"({"schema":1,"apps":[]})", true},
        DecodeRow{"RequiredKeysOnly", catalogue(entryWith("")), true},
        DecodeRow{"NullOptionals",
                  catalogue(entryWith(R"(,"tagline":null,"description":null,"icon":null,"color":null)")),
                  true},
        DecodeRow{"UnknownKeys",
                  R"({"schema":1,"x":{},"apps":[{"slug":"a","name":"A","url":"https://a.b","y":[]}]})", true},
        DecodeRow{"NegativeSchema", R"({"schema":-1,"apps":[]})", true},
        DecodeRow{"SchemaMissing", R"({"apps":[]})", false},
        DecodeRow{"SchemaTwoToThe63", R"({"schema":9223372036854775808,"apps":[]})", false},
        DecodeRow{"SchemaWithFraction", R"({"schema":1.5,"apps":[]})", false},
        DecodeRow{"NumberOverflow", R"({"schema":1,"apps":[],"x":1e400})", false},
        DecodeRow{"DeepNesting", R"({"schema":1,"apps":[],"x":)" + std::string(100000, '[') + "}", false},
        DecodeRow{"SlugMissing", catalogue(R"({"name":"Q","url":"https://a.b"})"), false},
        DecodeRow{"NameNull", catalogue(R"({"slug":"q","name":null,"url":"https://a.b"})"), false},
        DecodeRow{"URLMissing", catalogue(R"({"slug":"q","name":"Q"})"), false},
        DecodeRow{"URLAsNumber", catalogue(R"({"slug":"q","name":"Q","url":7})"), false},
        DecodeRow{"URLEmpty", catalogue(R"({"slug":"q","name":"Q","url":""})"), false},
        DecodeRow{"URLInvalid", catalogue(R"({"slug":"q","name":"Q","url":"http://exa mple.com"})"), false},
        DecodeRow{"IconEmpty", catalogue(entryWith(R"(,"icon":"")")), false},
        DecodeRow{"TaglineAsNumber", catalogue(entryWith(R"(,"tagline":3)")), false},
        DecodeRow{"EntryNotAnObject", catalogue("\"quill\""), false},
        DecodeRow{"InvalidUTF8", catalogue(entryWith(",\"tagline\":\"\xc3\x28\"")), false},
        DecodeRow{"HTML", "<!doctype html><p>Server error</p>", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The first entry's tagline is empty, so its subtitle falls back to the description; the second
// has a non-empty tagline, which wins over its description. A null icon gives no value, and a
// missing color gives an empty string.
TEST(AppsFeedTest, OptionalFieldsAndSubtitle) {
    const auto result = AppsFeed::decode(catalogue(
        entryWith(R"(,"tagline":"","description":"Long text","icon":"https://a.b/i.png","color":"#1A2B3C")") +
        "," +
        R"({"slug":"b","name":"B","url":"https://b.c","tagline":"Short","description":"Long","icon":null})"));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const auto& apps = result.value->apps;
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].subtitle(), "Long text");
    EXPECT_EQ(apps[0].icon, QUrl("https://a.b/i.png"));
    EXPECT_EQ(apps[0].color, "#1A2B3C");
    EXPECT_EQ(apps[1].subtitle(), "Short");
    EXPECT_FALSE(apps[1].icon.has_value());
    EXPECT_TRUE(apps[1].color.isEmpty());
}

struct ColorRow {
    const char* text;
    std::optional<QRgb> rgb;
};

void PrintTo(const ColorRow& row, std::ostream* out) {
    *out << '"' << row.text << '"';
}

class ColorFromHexTest : public ::testing::TestWithParam<ColorRow> {};

// Spaces and tabs around the text are trimmed, but a newline is not. One optional '#' may come
// before exactly six hex digits in either case, so "+12345" reads as 0x012345, while a '-', two
// signs, "0x", eight digits or a full-width digit give no colour.
TEST_P(ColorFromHexTest, ReadsSixHexDigits) {
    const auto color = tamber::colorFromHex(QString::fromUtf8(GetParam().text));
    ASSERT_EQ(color.has_value(), GetParam().rgb.has_value());
    if (color) {
        EXPECT_EQ(color->rgba(), *GetParam().rgb);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ColorFromHexTest,
    ::testing::Values(ColorRow{"1A2B3C", qRgb(26, 43, 60)}, ColorRow{"1a2b3c", qRgb(26, 43, 60)},
                      ColorRow{"#1a2B3c", qRgb(26, 43, 60)}, ColorRow{" \t#1A2B3C\t ", qRgb(26, 43, 60)},
                      ColorRow{"+12345", qRgb(0x01, 0x23, 0x45)}, ColorRow{"#FFFFFF", qRgb(255, 255, 255)},
                      ColorRow{"abc", std::nullopt}, ColorRow{"##1A2B3C", std::nullopt},
                      ColorRow{"1A2B3G", std::nullopt}, ColorRow{"", std::nullopt},
                      ColorRow{"1a2b3c\n", std::nullopt}, ColorRow{"0x1234", std::nullopt},
                      ColorRow{"-12345", std::nullopt}, ColorRow{" 12345", std::nullopt},
                      ColorRow{"+-1234", std::nullopt}, ColorRow{"++1234", std::nullopt},
                      ColorRow{"1A2B3C4D", std::nullopt}, ColorRow{"１A2B3C", std::nullopt}));

} // namespace
