// MetadataEncodingTest.cpp - metadata.json text is byte for byte the JSON library's pretty form.
#include "model/EmailMessage.hpp"

#include "text/UTF8.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace postlark {
namespace {

using nlohmann::json;

/// Texts mixing what an escape or the invalid-byte replacement must handle with long plain runs.
class RandomText {
public:
    // The generator is seeded from the constructor argument, so a fixed seed replays the same
    // texts and a failing record number always names the same input.
    explicit RandomText(std::uint32_t seed) : random_(seed) {}

    std::string text(std::size_t pieces) {
        // The first group holds what JSON must escape (quote, backslash, line breaks, tab,
        // backspace, form feed), a slash, DEL and valid multi-byte characters. The last group is
        // invalid and is replaced when the value is written.
        static const char* const samples[] = {
            "plain words here ", "\"", "\\", "\r\n", "\t", "\b", "\f", "/", "\x7F", "\xC3\xA9",
            "\xE2\x9C\x93", "\xF0\x9F\x91\x8D", "\xEF\xBF\xBD",
            // invalid: stray continuation, bad lead, truncated sequences, surrogate, overlong, too high
            "\x80", "\xFF", "\xC3", "\xE2\x9C", "\xF0\x9F\x91", "\xED\xA0\x80", "\xC0\xAF",
            "\xF4\x90\x80\x80"};
        std::string out;
        for (std::size_t i = 0; i < pieces; ++i) {
            // Each piece is drawn from three kinds. Case 0 (one in four) picks a sample, case 1
            // (one in four) adds a single control byte, and the default (two in four) adds a run
            // of plain letters.
            switch (random_() % 4) {
            case 0:
                out += samples[random_() % std::size(samples)];
                break;
            case 1:
                // The values run from 0 to 0x1F, NUL included. Each of them must come out as an
                // escape in JSON.
                out.push_back(static_cast<char>(random_() % 0x20)); // a control character
                break;
            default:
                // The run is 0 to 39 copies of one lower-case letter. Long plain stretches like
                // this sit between the characters that need escaping.
                out.append(random_() % 40, static_cast<char>('a' + random_() % 26));
                break;
            }
        }
        return out;
    }

    /// Mostly valid UTF-8, as the store writes it; now and then a text with invalid bytes.
    std::string field() {
        // A field has 0 to 11 pieces, so empty strings occur too.
        std::string value = text(random_() % 12);
        // Four fields in five pass through repairUTF8. The fifth keeps its invalid bytes, so both
        // encoders must agree on how they replace them.
        if (random_() % 5 != 0)
            value = repairUTF8(value);
        return value;
    }

    std::optional<std::string> optionalField() {
        // One optional field in three is absent.
        if (random_() % 3 == 0)
            return std::nullopt;
        return field();
    }

    // This gives raw draws for counts and choices. It uses the same generator as the texts, so a
    // whole record comes from one reproducible sequence.
    std::uint32_t next() { return random_(); }

private:
    std::mt19937 random_;
};

EmailMessage randomMessage(RandomText& random) {
    std::vector<EmailAttachment> attachments;
    // Each message gets zero to two attachments.
    for (std::uint32_t i = random.next() % 3; i > 0; --i) {
        std::optional<EmailAttachment::Checksums> checksums;
        if (random.next() % 2)
            checksums = EmailAttachment::Checksums::compute(random.field());
        // The size is a 32-bit draw minus 1000. It ranges from -1000 to about 4.29e9, which covers
        // negatives and values past 32 bits.
        attachments.emplace_back(UUID::random(), random.field(), random.field(),
                                 static_cast<std::int64_t>(random.next()) - 1000,
                                 EmailAttachment::Storage::file(random.field()), random.optionalField(),
                                 random.optionalField(), random.optionalField(), checksums);
    }
    std::map<std::string, std::string> headers;
    // Zero to five headers are drawn. Equal random keys overwrite each other in the map, so the
    // count can be lower.
    for (std::uint32_t i = random.next() % 6; i > 0; --i)
        headers[random.field()] = random.field();
    // These dates test number formatting: both signed zeros, a fraction, a negative, a huge
    // exponent, 9007199254740993 (which a double cannot hold exactly) and NaN.
    const double dates[] = {0.0,  -0.0,  786297600.0,        789012345.678,
                            -1.5, 1e300, 9007199254740993.0, std::numeric_limits<double>::quiet_NaN()};
    std::optional<std::int64_t> size;
    if (random.next() % 2)
        size = static_cast<std::int64_t>(random.next()) * 4096;
    return EmailMessage(
        UUID::random(), random.field(), Date{dates[random.next() % std::size(dates)]}, random.field(),
        {random.field(), random.field()}, random.field(), random.optionalField(), random.optionalField(),
        random.optionalField(), random.optionalField(), random.field(), size, std::move(attachments),
        std::move(headers), random.next() % 2, random.optionalField(), {random.field(), "work"});
}

TEST(MetadataEncoding, EqualsTheLibrarysPrettyFormOnRandomRecords) {
    RandomText random(20261212);
    for (int n = 0; n < 400; ++n) {
        EmailMessage message = randomMessage(random);
        ASSERT_EQ(encodeMetadataJSON(message),
                  toJSON(message).dump(2, ' ', false, json::error_handler_t::replace))
            << "record " << n;
    }
}

TEST(MetadataEncoding, EqualsTheLibrarysPrettyFormForLongBodies) {
    // Long bodies cross the eight-byte steps of the escape scan at every offset.
    RandomText random(7);
    for (int n = 0; n < 20; ++n) {
        // Two thousand pieces, many of them letter runs, give bodies several thousand bytes long.
        std::string body = random.text(2000);
        std::string valid = repairUTF8(body);
        // The raw body fills one field and its repaired copy fills two others. This sends long
        // text through both the invalid-byte path and the valid path.
        EmailMessage message(UUID::random(), "INBOX", Date{1}, "", {}, "", body, valid, std::nullopt, valid,
                             "INBOX/id/raw.eml", std::nullopt, {}, {}, false, std::nullopt, {});
        ASSERT_EQ(encodeMetadataJSON(message),
                  toJSON(message).dump(2, ' ', false, json::error_handler_t::replace))
            << "body " << n;
    }
}

} // namespace
} // namespace postlark
