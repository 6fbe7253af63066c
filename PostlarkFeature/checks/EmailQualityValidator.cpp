// EmailQualityValidator.cpp - scores a message's HTML against fixed quality rules.
#include "checks/EmailQualityValidator.hpp"

#include "text/CaseFolding.hpp"
#include "text/ICURegex.hpp"
#include "text/TagScanner.hpp"
#include "text/UnicodeSets.hpp"

#include <algorithm>
#include <initializer_list>

namespace postlark {

namespace {

// Optional white space, "=", optional white space, then a value in double quotes (group 1), in
// single quotes (group 2) or bare (group 3).
constexpr std::string_view attributeValueSuffix = R"re(\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re";

// Builds the regex source by appending the value suffix to `name` unchanged, so "src" gives
// src\s*=\s*(...). Nothing anchors the start of the name, which is why "data-src=x" also yields a
// value for "src".
std::string attributePattern(std::string_view name) {
    std::string pattern(name);
    pattern += attributeValueSuffix;
    return pattern;
}

// The attributes the rules read have their patterns compiled once; ICU runs these in linear time.
const ICURegex* fixedAttributePattern(std::string_view name) {
    // Each pattern is a function-local static, built on the first call and shared by every later
    // call and thread. Any name other than these three gets nullptr, which sends attributeValue
    // down the path that compiles a pattern per call.
    static const ICURegex src(attributePattern("src"), UREGEX_CASE_INSENSITIVE);
    static const ICURegex alt(attributePattern("alt"), UREGEX_CASE_INSENSITIVE);
    static const ICURegex href(attributePattern("href"), UREGEX_CASE_INSENSITIVE);
    if (name == "src")
        return &src;
    if (name == "alt")
        return &alt;
    if (name == "href")
        return &href;
    return nullptr;
}

// Only the first match in the tag counts. A second src in the same tag is never seen.
std::optional<std::string_view> firstValue(const ICURegex& pattern, std::string_view tag) {
    std::optional<RegexMatch> match = pattern.firstMatch(tag);
    if (!match)
        return std::nullopt;
    // The alternation lets exactly one of the three groups take part in a match, so the first
    // group that is present is the value. For alt="" that is group 1 holding empty text, and the
    // loop still returns it.
    for (std::size_t group = 1; group <= 3; ++group) {
        if (auto value = match->group(tag, group))
            return value;
    }
    return std::nullopt;
}

// A missing attribute and an empty one both become an empty view here, so the image and link
// checks treat src="" and no src alike.
std::string_view valueOrEmpty(std::optional<std::string_view> value) {
    return value ? *value : std::string_view();
}

// Whether the lower-case form of `text` begins with one of `prefixes` (lower-case ASCII). Only a
// short head is lower-cased: lower-casing maps each character on its own (final sigma aside, which
// is never ASCII), and 64 bytes hold more characters than any prefix asked for.
bool lowercasedStartsWith(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    std::string head = CaseFolding::lowercased(text.substr(0, 64));
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return std::string_view(head).starts_with(prefix); });
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The fixed wording and severity of one finding. The views point at string literals. addFinding
// copies them into the report's own strings, and penaltyOf turns the severity into points lost.
struct FindingText {
    EmailCheckCategory category;
    EmailCheckSeverity severity;
    std::string_view title;
    std::string_view message;
    std::optional<std::string_view> hint;
};

const FindingText missingHTML{
    EmailCheckCategory::structure, EmailCheckSeverity::error, "Missing HTML body",
    "This message does not include an HTML version, so only the plain text part will be displayed.",
    "Make sure to provide multipart/alternative content with an HTML rendition."};
const FindingText notTableBased{
    EmailCheckCategory::structure, EmailCheckSeverity::warning, "Layout is not table-based",
    "No table layout detected. Some legacy email clients render non-table layouts unpredictably.",
    "Wrap major layout blocks in nested tables for the most reliable support."};
const FindingText javaScript{
    EmailCheckCategory::structure, EmailCheckSeverity::error, "JavaScript detected",
    "Email clients block or strip scripts, and their presence can hurt deliverability.",
    "Remove all <script> tags and rely on static HTML + CSS."};
const FindingText noInlineStyle{
    EmailCheckCategory::structure, EmailCheckSeverity::warning, "No inline styling found",
    "Inline CSS ensures consistent rendering where head styles are stripped.",
    "Inline critical declarations (padding, colors, fonts) even if a <style> block exists."};
const FindingText noViewport{
    EmailCheckCategory::compatibility, EmailCheckSeverity::warning, "Missing viewport meta tag",
    "Mobile clients rely on a viewport meta tag for proper scaling.",
    R"(Add <meta name="viewport" content="width=device-width, initial-scale=1"> to the head.)"};
const FindingText noMediaQueries{EmailCheckCategory::compatibility, EmailCheckSeverity::warning,
                                 "No responsive media queries",
                                 "Media queries help optimise sections for smaller screens.",
                                 "Add @media rules targeting max-width breakpoints for mobile readability."};
const FindingText noDarkMode{
    EmailCheckCategory::compatibility, EmailCheckSeverity::warning, "Dark mode not detected",
    "Consider adding prefers-color-scheme overrides so the email stays legible in dark mode.",
    "Declare dark-friendly colors or use hybrid design patterns for images and typography."};
const FindingText missingAlt{
    EmailCheckCategory::content, EmailCheckSeverity::warning, "Image missing alt text",
    "At least one image lacks alt text, reducing accessibility when images are blocked.",
    "Provide concise, descriptive alt attributes for all non-decorative imagery."};
const FindingText noPlainText{
    EmailCheckCategory::deliverability, EmailCheckSeverity::warning, "Plain-text part missing",
    "Provide a plain-text alternative to reach clients that block HTML and improve deliverability.",
    "Ensure messages are sent as multipart/alternative with a readable text version."};
const FindingText noUnsubscribe{EmailCheckCategory::deliverability, EmailCheckSeverity::warning,
                                "Unsubscribe link not detected",
                                "Legally required in many regions and helps keep spam complaints down.",
                                "Add a visible unsubscribe or email preferences link."};
// The message is left empty because checkFonts always passes its own text, which names the
// offending declaration, through the two-argument addFinding.
const FindingText noFontFallback{
    EmailCheckCategory::compatibility, EmailCheckSeverity::warning, "Font stack lacks fallback", "",
    "Append a generic fallback such as Helvetica, Arial, or sans-serif at the end of font-family stacks."};
// Info severity costs no points (see penaltyOf), and this finding has no hint.
const FindingText noHeadings{EmailCheckCategory::content, EmailCheckSeverity::info, "No semantic headings",
                             "Consider using heading tags to provide structure for assistive technologies.",
                             std::nullopt};

// Points taken off the score of 100 for each finding and each broken link or image. Example: one
// error and two warnings cost 18 + 7 + 7 = 32, so the score is 68. The return after the switch
// covers values outside the three enumerators.
int penaltyOf(EmailCheckSeverity severity) {
    switch (severity) {
    case EmailCheckSeverity::error:
        return 18;
    case EmailCheckSeverity::warning:
        return 7;
    case EmailCheckSeverity::info:
        return 0;
    }
    return 0;
}

// Collects findings and issues and the penalty they add up to.
class ReportBuilder {
public:
    void addFinding(const FindingText& text) { addFinding(text, std::string(text.message)); }

    // Every finding gets a fresh random id. The hint is copied only when the text has one, and
    // each finding adds its severity's penalty whether or not the same rule fired before.
    void addFinding(const FindingText& text, std::string message) {
        std::optional<std::string> hint;
        if (text.hint)
            hint.emplace(*text.hint);
        report_.checks.push_back(EmailCheckResult{UUID::random(), text.category, text.severity,
                                                  std::string(text.title), std::move(message),
                                                  std::move(hint)});
        penalty_ += penaltyOf(text.severity);
    }

    // Room for `count` issues up front: hostile mail has millions, and growing by doubling would
    // hold two copies at once.
    void expectBrokenLinks(std::size_t count) { report_.brokenLinks.reserve(count); }
    void expectBrokenImages(std::size_t count) { report_.brokenImages.reserve(count); }

    // `description` is one of the fixed texts below, which the issue refers to rather than copies.
    void addBrokenLink(std::string_view resource, std::string_view description, EmailCheckSeverity severity) {
        addIssue(report_.brokenLinks, resource, description, severity);
    }

    void addBrokenImage(std::string_view resource, std::string_view description,
                        EmailCheckSeverity severity) {
        addIssue(report_.brokenImages, resource, description, severity);
    }

    // Callable only on an rvalue, so the builder is used up once the report leaves. The score
    // clamps at 0. For example, six broken image sources cost 6 × 18 = 108, so the score is 100 −
    // 100 = 0. The overall severity reads `checks` alone, so broken links and images lower the
    // score but never raise it. Sorting comes last, and the report is moved out rather than
    // copied.
    EmailQualityReport finish() && {
        report_.score = 100 - std::min(penalty_, std::int64_t{100});
        report_.overallSeverity = EmailQualityReport::overallSeverityOf(report_.checks);
        report_.generatedAt = Date::now();
        EmailQualityReport::sortInReportOrder(report_.checks);
        EmailQualityReport::sortInReportOrder(report_.brokenLinks);
        EmailQualityReport::sortInReportOrder(report_.brokenImages);
        return std::move(report_);
    }

private:
    // The resource text is copied into the issue, while the description stays a view of the fixed
    // literal.
    void addIssue(std::vector<EmailResourceIssue>& issues, std::string_view resource,
                  std::string_view description, EmailCheckSeverity severity) {
        issues.push_back(EmailResourceIssue{UUID::random(), std::string(resource), description, severity});
        penalty_ += penaltyOf(severity);
    }

    EmailQualityReport report_;
    // Kept in 64 bits because every broken link or image adds to it, and millions of 18-point
    // errors would overflow an int.
    std::int64_t penalty_ = 0;
};

void checkImages(std::string_view html, ReportBuilder& builder) {
    const std::vector<EmailQualityValidator::ImageTag> tags = EmailQualityValidator::imageTags(html);
    builder.expectBrokenImages(tags.size());
    for (const EmailQualityValidator::ImageTag& tag : tags) {
        if (tag.src.empty())
            builder.addBrokenImage(tag.rawTag, "Image source attribute is empty, so it will not render.",
                                   EmailCheckSeverity::error);
        else if (lowercasedStartsWith(tag.src, {"http://"}))
            builder.addBrokenImage(tag.src,
                                   "Image loads over HTTP. Many clients block mixed content; prefer HTTPS.",
                                   EmailCheckSeverity::warning);
        if (!tag.hasAlt) {
            // One finding says it all; later images are not looked at.
            builder.addFinding(missingAlt);
            return;
        }
    }
}

// The tests run in a fixed order, and each hit ends the work on that tag. An href that trims to
// nothing is an error filed under the whole tag. Exactly "#" is a placeholder warning. A
// "javascript:" scheme in any case is an error. Anything else outside the allowed prefixes is a
// relative-link warning. Example: href="JavaScript:void(0)" lower-cases to "javascript:void(0)"
// and becomes an error with the href as its resource.
void checkLinks(std::string_view html, ReportBuilder& builder) {
    const std::vector<EmailQualityValidator::AnchorTag> tags = EmailQualityValidator::anchorTags(html);
    builder.expectBrokenLinks(tags.size());
    for (const EmailQualityValidator::AnchorTag& tag : tags) {
        if (UnicodeSets::trimmed(tag.href).empty()) {
            builder.addBrokenLink(tag.rawTag, "Anchor tag is missing an href, so it will not be clickable.",
                                  EmailCheckSeverity::error);
            continue;
        }
        // Only a bare "#" lands here. A fragment such as "#top" passes through the "#" prefix
        // below without an issue.
        if (tag.href == "#") {
            builder.addBrokenLink(tag.rawTag,
                                  "Placeholder link detected. Replace # with the final destination URL.",
                                  EmailCheckSeverity::warning);
            continue;
        }
        if (lowercasedStartsWith(tag.href, {"javascript:"})) {
            builder.addBrokenLink(tag.href, "JavaScript links do not work in email clients.",
                                  EmailCheckSeverity::error);
            continue;
        }
        // "http" covers "https".
        if (lowercasedStartsWith(tag.href, {"http", "mailto:", "tel:", "sms:", "cid:", "#"}))
            continue;
        builder.addBrokenLink(
            tag.href,
            "Relative or unsupported link detected. Consider using absolute URLs for tracking and safety.",
            EmailCheckSeverity::warning);
    }
}

// A declaration passes if it lists more than one font (any comma) or mentions "serif" in any case,
// which covers both serif and sans-serif. Example: "Georgia, serif" and "Arial" with "sans-serif"
// pass, while "'Roboto'" yields the message "Font declaration 'Roboto' does not include a
// fallback, …". Only the first declaration that fails is reported.
void checkFonts(std::string_view html, ReportBuilder& builder) {
    for (std::string_view value : EmailQualityValidator::fontFamilyValues(html)) {
        if (contains(value, ",") || contains(CaseFolding::lowercased(value), "serif"))
            continue;
        std::string message = "Font declaration ";
        message += value;
        message += " does not include a fallback, which can cause inconsistent typography.";
        builder.addFinding(noFontFallback, std::move(message));
        return;
    }
}

} // namespace

// The lambda runs once, during thread-safe static initialisation, and turns each constant row into
// a factor with a random id. The list keeps the array's order, grouped by category.
const std::vector<EmailQualityFactor>& EmailQualityValidator::factors() {
    static const std::vector<EmailQualityFactor> list = [] {
        struct Row {
            const char* category;
            const char* title;
            const char* details;
        };
        static constexpr Row rows[] = {
            {"Rendering & Compatibility", "Email client coverage",
             "Verify rendering in major desktop, web, and mobile clients like Gmail, Outlook, Apple Mail, "
             "and "
             "Yahoo."},
            {"Rendering & Compatibility", "Responsive layout",
             "Use media queries and fluid tables so content reads well on phones, tablets, and desktops."},
            {"Rendering & Compatibility", "Dark mode support",
             "Provide colors and assets that stay legible under prefers-color-scheme: dark."},
            {"Rendering & Compatibility", "Image handling",
             "Optimise file sizes, provide descriptive alt text, and set fallbacks for blocked images."},
            {"Rendering & Compatibility", "Font fallbacks",
             "Stick to email-safe fonts or include a sensible fallback stack for custom fonts."},
            {"Structure & Code", "Table-based structure",
             "Wrap layout in tables for predictable rendering instead of relying on flexbox or grid."},
            {"Structure & Code", "Inline CSS",
             "Inline critical styles to bypass clients that strip head stylesheets."},
            {"Structure & Code", "Avoid JavaScript",
             "Scripts and external widgets often break or trigger security blocks."},
            {"Structure & Code", "Semantic HTML",
             "Use headings, lists, and structural tags for accessibility and screen readers."},
            {"Content & UX", "Clear calls-to-action",
             "Buttons and links should be obvious, finger-friendly, and trackable."},
            {"Content & UX", "Link integrity",
             "Validate every link destination, including unsubscribe and call-to-action URLs."},
            {"Content & UX", "Accessibility",
             "Maintain contrast, adequate font sizes, and descriptive attributes for assistive tech."},
            {"Content & UX", "Grammar & tone",
             "Proofread copy and ensure the message stays on-brand and error-free."},
            {"Deliverability", "Spam avoidance",
             "Monitor image-to-text ratio and avoid common spam trigger phrases."},
            {"Deliverability", "Authentication", "Publish SPF, DKIM, and DMARC for the sending domain."},
            {"Deliverability", "Plain-text fallback",
             "Ship a matching plain-text part for clients that cannot render HTML."},
        };
        std::vector<EmailQualityFactor> factors;
        for (const Row& row : rows)
            factors.push_back(EmailQualityFactor{UUID::random(), row.category, row.title, row.details});
        return factors;
    }();
    return list;
}

std::optional<std::string_view> EmailQualityValidator::attributeValue(std::string_view name,
                                                                      std::string_view tag) {
    // The "=" shortcut applies only on the cached path. Any other name compiles a fresh
    // case-insensitive pattern on each call, which costs far more when done per tag.
    if (const ICURegex* pattern = fixedAttributePattern(name)) {
        // Without "=" the pattern cannot match; this spares a matcher per tag on tag-heavy mail.
        if (!contains(tag, "="))
            return std::nullopt;
        return firstValue(*pattern, tag);
    }
    const ICURegex pattern(attributePattern(name), UREGEX_CASE_INSENSITIVE);
    return firstValue(pattern, tag);
}

// The result holds views into `html`, so the caller must keep that text alive while it uses the
// tags. hasAlt is true whenever the alt pattern matches, even alt="".
std::vector<EmailQualityValidator::ImageTag> EmailQualityValidator::imageTags(std::string_view html) {
    const std::vector<std::string_view> rawTags = TagScanner::findTags(html, "img");
    std::vector<ImageTag> tags;
    tags.reserve(rawTags.size());
    for (std::string_view rawTag : rawTags)
        tags.push_back(ImageTag{rawTag, valueOrEmpty(attributeValue("src", rawTag)),
                                attributeValue("alt", rawTag).has_value()});
    return tags;
}

// Reserving the vector at the raw tag count means one allocation even for mail with vast numbers
// of anchors.
std::vector<EmailQualityValidator::AnchorTag> EmailQualityValidator::anchorTags(std::string_view html) {
    const std::vector<std::string_view> rawTags = TagScanner::findTags(html, "a");
    std::vector<AnchorTag> tags;
    tags.reserve(rawTags.size());
    for (std::string_view rawTag : rawTags)
        tags.push_back(AnchorTag{rawTag, valueOrEmpty(attributeValue("href", rawTag))});
    return tags;
}

// The group stops at the first ";" or line break, and any quotes around names are kept. Example:
// "font-family: 'Roboto' ; color: red" gives "'Roboto' ", which trims to "'Roboto'". A declaration
// that ends at "}" without a ";" takes the brace and whatever follows on that line into its value.
std::vector<std::string_view> EmailQualityValidator::fontFamilyValues(std::string_view html) {
    static const ICURegex pattern(R"(font-family\s*:\s*([^;\n]+))", UREGEX_CASE_INSENSITIVE);
    std::vector<std::string_view> values;
    for (const RegexMatch& match : pattern.findAll(html)) {
        if (auto value = match.group(html, 1))
            values.push_back(UnicodeSets::trimmed(*value));
    }
    return values;
}

// Example: "<p>Hi</p>" with a non-empty text body fails six warning rules (table, inline style,
// viewport, media queries, dark mode, unsubscribe) and the info rule for headings. That costs 6 ×
// 7 = 42 points, for a score of 58. The order findings are added in matters only for ties, which
// finish keeps stable when it sorts.
EmailQualityReport EmailQualityValidator::validate(const EmailMessage& message) {
    ReportBuilder builder;
    // An absent body and one that is only white space are both treated as having no HTML. The
    // scans below use this trimmed view, so every view they return points into message.htmlBody.
    std::string_view html = message.htmlBody ? UnicodeSets::trimmed(*message.htmlBody) : std::string_view();
    if (html.empty()) {
        // No rule runs: the one error leaves a score of 82.
        builder.addFinding(missingHTML);
        return std::move(builder).finish();
    }
    // Presence tests only: offsets in the lower-case text do not carry over to the HTML.
    const std::string lower = CaseFolding::lowercased(html);

    if (!contains(lower, "<table"))
        builder.addFinding(notTableBased);
    if (contains(lower, "<script"))
        builder.addFinding(javaScript);
    // A style attribute or a <style> block is enough to pass, even though the finding speaks of
    // inline styling.
    if (!contains(lower, "style=") && !contains(lower, "<style"))
        builder.addFinding(noInlineStyle);
    if (!TagScanner::containsViewportMeta(html))
        builder.addFinding(noViewport);
    if (!contains(lower, "@media"))
        builder.addFinding(noMediaQueries);
    if (!contains(lower, "prefers-color-scheme"))
        builder.addFinding(noDarkMode);
    // The tag scans get the original HTML rather than `lower`, because their views end up as
    // resources in the report.
    checkImages(html, builder);
    checkLinks(html, builder);
    // The plain-text check runs only when there is HTML. A text body that is absent or only white
    // space counts as missing.
    if (!message.textBody || UnicodeSets::trimmed(*message.textBody).empty())
        builder.addFinding(noPlainText);
    if (!contains(lower, "unsubscribe"))
        builder.addFinding(noUnsubscribe);
    checkFonts(html, builder);
    // Only h1 to h3 count as headings. A message that uses h4 alone still gets the info finding.
    if (!contains(lower, "<h1") && !contains(lower, "<h2") && !contains(lower, "<h3"))
        builder.addFinding(noHeadings);
    return std::move(builder).finish();
}

} // namespace postlark
