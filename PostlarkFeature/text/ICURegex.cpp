// ICURegex.cpp - a fixed ICU regular expression, compiled once, used over UTF-8 text.
#include "text/ICURegex.hpp"

#include "text/UTF8.hpp"

#include <unicode/utext.h>

namespace postlark {

// Group 0 is the whole match; any other number reads groups[number - 1], so with two groups,
// number 3 gives nothing, as does a group that did not take part.
std::optional<std::string_view> RegexMatch::group(std::string_view subject, std::size_t number) const {
    if (number == 0)
        return text(subject);
    if (number > groups.size() || !groups[number - 1])
        return std::nullopt;
    const Range& range = *groups[number - 1];
    return subject.substr(range.begin, range.end - range.begin);
}

// Only a successful compile is kept; otherwise pattern_ stays null, and every search method then
// returns its empty result or the subject unchanged.
ICURegex::ICURegex(std::string_view pattern, std::uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(UTF8::toUnicodeString(pattern), flags, parseError, status));
    if (U_SUCCESS(status))
        pattern_ = std::move(compiled);
}

ICURegex::~ICURegex() = default;

namespace {

// One matcher over one UTF-8 subject; the UText reads the bytes in place, so every index the
// matcher reports is a byte offset.
class SubjectMatcher {
public:
    SubjectMatcher(const icu::RegexPattern& pattern, std::string_view subject) {
        // The UText reads the caller's bytes without copying them, so the subject must outlive
        // this object.
        utext_openUTF8(&text_, subject.data(), static_cast<int64_t>(subject.size()), &status_);
        if (U_FAILURE(status_))
            return;
        // The matcher is pointed at the UTF-8 UText so that its start and end positions are byte
        // offsets into the subject.
        matcher_.reset(pattern.matcher(status_));
        if (U_SUCCESS(status_))
            matcher_->reset(&text_);
    }
    // The matcher is released before the UText it reads is closed.
    ~SubjectMatcher() {
        matcher_.reset();
        utext_close(&text_);
    }
    SubjectMatcher(const SubjectMatcher&) = delete;
    SubjectMatcher& operator=(const SubjectMatcher&) = delete;

    bool ok() const { return U_SUCCESS(status_) && matcher_; }
    icu::RegexMatcher& matcher() { return *matcher_; }
    UErrorCode& status() { return status_; }

    // Errors from start64 and end64 go into status_. A group that did not take part reports -1 and
    // is stored as nullopt.
    RegexMatch current() {
        RegexMatch match;
        match.whole = {static_cast<std::size_t>(matcher_->start64(status_)),
                       static_cast<std::size_t>(matcher_->end64(status_))};
        int32_t count = matcher_->groupCount();
        match.groups.reserve(static_cast<std::size_t>(count));
        for (int32_t i = 1; i <= count; ++i) {
            int64_t begin = matcher_->start64(i, status_);
            int64_t end = matcher_->end64(i, status_);
            if (begin < 0 || end < 0)
                match.groups.emplace_back(std::nullopt);
            else
                match.groups.emplace_back(
                    RegexMatch::Range{static_cast<std::size_t>(begin), static_cast<std::size_t>(end)});
        }
        return match;
    }

private:
    UErrorCode status_ = U_ZERO_ERROR;
    UText text_ = UTEXT_INITIALIZER;
    std::unique_ptr<icu::RegexMatcher> matcher_;
};

// An empty subject still needs a valid pointer for the UText.
std::string_view nonNull(std::string_view subject) {
    // A default-constructed string_view has a null data pointer.
    return subject.data() ? subject : std::string_view("");
}

} // namespace

std::vector<RegexMatch> ICURegex::findAll(std::string_view subject) const {
    std::vector<RegexMatch> matches;
    if (!pattern_)
        return matches;
    SubjectMatcher m(*pattern_, nonNull(subject));
    if (!m.ok())
        return matches;
    // The loop stops at the first failed find or matcher error, so the matches found before it are
    // still returned.
    while (m.matcher().find(m.status()) && U_SUCCESS(m.status()))
        matches.push_back(m.current());
    return matches;
}

std::optional<RegexMatch> ICURegex::firstMatch(std::string_view subject, std::size_t from) const {
    // A start equal to the subject's size is allowed, since a pattern can match empty text at the
    // end.
    if (!pattern_ || from > subject.size())
        return std::nullopt;
    SubjectMatcher m(*pattern_, nonNull(subject));
    if (!m.ok())
        return std::nullopt;
    if (!m.matcher().find(static_cast<int64_t>(from), m.status()) || U_FAILURE(m.status()))
        return std::nullopt;
    return m.current();
}

bool ICURegex::matchesEntirely(std::string_view subject) const {
    if (!pattern_)
        return false;
    SubjectMatcher m(*pattern_, nonNull(subject));
    if (!m.ok())
        return false;
    // matches() succeeds only if the pattern covers the subject from its first byte to its last.
    bool matched = m.matcher().matches(m.status());
    return matched && U_SUCCESS(m.status());
}

std::string ICURegex::replaceAll(std::string_view subject, std::string_view replacement) const {
    // The text is returned as given, so "$1" stays literal.
    return replaceAll(subject, [&](const RegexMatch&) { return std::string(replacement); });
}

std::string ICURegex::replaceAll(std::string_view subject,
                                 const std::function<std::string(const RegexMatch&)>& replace) const {
    if (!pattern_)
        return std::string(subject);
    SubjectMatcher m(*pattern_, nonNull(subject));
    if (!m.ok())
        return std::string(subject);
    std::string out;
    out.reserve(subject.size());
    // `copied` is the byte just after the last text moved to `out`. For example, with pattern \d+,
    // subject "a1b22c" and "#", the matches are [1,2) and [3,5), so the output is "a#b#c".
    std::size_t copied = 0;
    while (m.matcher().find(m.status()) && U_SUCCESS(m.status())) {
        RegexMatch match = m.current();
        out.append(subject.substr(copied, match.whole.begin - copied));
        out.append(replace(match));
        copied = match.whole.end;
    }
    // This copies the text after the last match, or the whole subject when nothing matched.
    out.append(subject.substr(copied));
    return out;
}

} // namespace postlark
