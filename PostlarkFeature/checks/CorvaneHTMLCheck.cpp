// CorvaneHTMLCheck.cpp - the HTML-check record, filled from the quality report.
#include "checks/CorvaneHTMLCheck.hpp"

#include "checks/EmailQualityValidator.hpp"
#include "text/CaseFolding.hpp"
#include "text/Graphemes.hpp"
#include "text/JSONArrayOf.hpp"
#include "text/TagScanner.hpp"
#include "text/UTF8.hpp"

#include <unicode/uchar.h>

#include <cmath>

namespace postlark {

namespace {

// A share that is a whole number goes in as an integer, so the writer gives "100" and not "100.0".
nlohmann::json share(double value) {
    // The bound is 2^53, past which doubles are no longer every integer; it also turns away
    // infinity, and NaN fails the first test, so only finite whole values are turned into an
    // int64. For example, 100.0 becomes 100, while 62.5 stays a double.
    if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0)
        return static_cast<std::int64_t>(value);
    return value;
}

// Structure and content both map to "html". The trailing return covers enum values outside the
// five cases.
std::string_view categoryWord(EmailCheckCategory category) {
    switch (category) {
    case EmailCheckCategory::compatibility:
        return "css";
    case EmailCheckCategory::structure:
    case EmailCheckCategory::content:
        return "html";
    case EmailCheckCategory::deliverability:
        return "others";
    case EmailCheckCategory::resources:
        return "image";
    }
    return "others";
}

// The fields are found, partial, supported and unsupported, in that order. An error puts its 100
// under unsupported, a warning under partial and an info under supported; found is always 1.
CorvaneHTMLCheck::Score scoreOf(EmailCheckSeverity severity) {
    switch (severity) {
    case EmailCheckSeverity::error:
        return {1, 0, 0, 100};
    case EmailCheckSeverity::warning:
        return {1, 100, 0, 0};
    case EmailCheckSeverity::info:
        return {1, 0, 100, 0};
    }
    return {1, 0, 100, 0};
}

// A character is kept when its first code point is a letter (Alphabetic) or has a numeric type.
bool isLetterOrNumber(std::string_view cluster) {
    // Only the first code point decides, so a letter followed by combining marks is kept whole;
    // `pos` is just the decoder's cursor and is not used afterwards.
    std::size_t pos = 0;
    auto c = static_cast<UChar32>(UTF8::decode(cluster, pos));
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

} // namespace

nlohmann::json CorvaneHTMLCheck::Result::toJSON() const {
    return {{"Family", family},     {"Name", name},       {"NoteNumber", noteNumber},
            {"Platform", platform}, {"Support", support}, {"Version", version}};
}

nlohmann::json CorvaneHTMLCheck::Score::toJSON() const {
    return {{"Found", found},
            {"Partial", share(partial)},
            {"Supported", share(supported)},
            {"Unsupported", share(unsupported)}};
}

nlohmann::json CorvaneHTMLCheck::Warning::toJSON() const {
    return {
        {"Category", category},
        {"Description", description},
        {"Keywords", keywords},
        {"NotesByNumber", nlohmann::json(notesByNumber)},
        {"Results", arrayOf(results)},
        {"Score", score.toJSON()},
        {"Slug", slug},
        {"Tags", nlohmann::json(tags)},
        {"Title", title},
        {"URL", url},
    };
}

nlohmann::json CorvaneHTMLCheck::Total::toJSON() const {
    return {{"Nodes", nodes},
            {"Partial", share(partial)},
            {"Supported", share(supported)},
            {"Tests", tests},
            {"Unsupported", share(unsupported)}};
}

nlohmann::json CorvaneHTMLCheck::toJSON() const {
    return {
        {"Platforms", nlohmann::json(platforms)},
        {"Total", total.toJSON()},
        {"Warnings", arrayOf(warnings)},
    };
}

// Warnings follow the report's order. Results, keywords, tags and URL are left empty, and so is
// `platforms`.
CorvaneHTMLCheck makeHTMLCheck(const EmailQualityReport& report, std::string_view html) {
    CorvaneHTMLCheck record;
    std::int64_t errors = 0;
    std::int64_t warnings = 0;
    for (const EmailCheckResult& check : report.checks) {
        CorvaneHTMLCheck::Warning warning;
        warning.category = categoryWord(check.category);
        warning.description = check.message;
        // A hint becomes the single note "1"; without a hint, NotesByNumber is written as an empty
        // object.
        if (check.hint)
            warning.notesByNumber.emplace("1", *check.hint);
        warning.score = scoreOf(check.severity);
        warning.slug = slugify(check.title);
        warning.title = check.title;
        record.warnings.push_back(std::move(warning));
        errors += check.severity == EmailCheckSeverity::error ? 1 : 0;
        warnings += check.severity == EmailCheckSeverity::warning ? 1 : 0;
    }

    // Start tags are counted in the body as given, untrimmed.
    record.total.nodes = static_cast<std::int64_t>(TagScanner::countStartTags(html));
    record.total.tests = static_cast<std::int64_t>(EmailQualityValidator::factors().size());
    record.total.supported = report.score;
    // The clamp keeps `missing` at zero when the score is above 100. For example, with score 70,
    // one error and two warnings: missing 30, weight 4, unsupported 30*2/4 = 15 and partial 15.
    double missing = std::max(100.0 - report.score, 0.0);
    double weight = static_cast<double>(warnings + 2 * errors);
    // Each error weighs twice a warning; multiplied before dividing, as the shares were defined.
    record.total.unsupported = weight > 0 ? missing * static_cast<double>(2 * errors) / weight : 0;
    // With no errors or warnings (only info findings), unsupported is 0 and partial takes all that
    // is missing; for example, score 80 gives partial 20.
    record.total.partial = missing - record.total.unsupported;
    return record;
}

// Lower-casing happens before splitting into clusters. A hyphen is only ever written just before a
// kept cluster and only once the slug is non-empty, so separators at either end are dropped and a
// run of them becomes one. For example, " Missing alt-text!!" gives "missing-alt-text".
std::string slugify(std::string_view text) {
    std::string lowered = CaseFolding::lowercased(text);
    std::string slug;
    bool pendingHyphen = false;
    Graphemes::forEach(lowered, [&](std::string_view cluster) {
        if (!isLetterOrNumber(cluster)) {
            pendingHyphen = !slug.empty();
            return true;
        }
        if (pendingHyphen)
            slug += '-';
        pendingHyphen = false;
        slug += cluster;
        return true;
    });
    return slug;
}

} // namespace postlark
