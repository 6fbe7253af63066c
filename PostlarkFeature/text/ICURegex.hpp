// ICURegex.hpp - a fixed ICU regular expression, compiled once, used over UTF-8 text.
#pragma once

#include <unicode/regex.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// One match of an ICURegex: byte ranges into the UTF-8 subject.
struct RegexMatch {
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    Range whole;
    /// Capture groups 1..n at index 0..n-1; nothing for a group that did not take part.
    std::vector<std::optional<Range>> groups;

    std::string_view text(std::string_view subject) const {
        return subject.substr(whole.begin, whole.end - whole.begin);
    }
    /// Group `number` (1-based) of `subject`, or nothing when it did not take part.
    std::optional<std::string_view> group(std::string_view subject, std::size_t number) const;
};

/// A compiled ICU pattern (ICU syntax, as written). Compile fixed patterns once, e.g. as a
/// function-local static; every call makes its own matcher, so one instance serves many threads.
/// Not for unbounded hostile input when the pattern can backtrack badly: write a scanner instead.
/// Offsets are UTF-8 byte offsets; subjects should be well-formed UTF-8 (ill-formed bytes read as
/// U+FFFD).
class ICURegex {
public:
    /// `flags` are ICU's URegexpFlag values (e.g. UREGEX_CASE_INSENSITIVE). An invalid pattern gives
    /// an instance whose isValid() is false and which never matches.
    explicit ICURegex(std::string_view pattern, std::uint32_t flags = 0);
    ~ICURegex();
    ICURegex(const ICURegex&) = delete;
    ICURegex& operator=(const ICURegex&) = delete;

    bool isValid() const { return pattern_ != nullptr; }

    /// Every non-overlapping match from left to right. A matcher error (e.g. ICU's backtracking stack
    /// limit) ends the search with the matches found so far.
    std::vector<RegexMatch> findAll(std::string_view subject) const;
    /// The first match at or after byte `from`, if any.
    std::optional<RegexMatch> firstMatch(std::string_view subject, std::size_t from = 0) const;
    /// Whether the whole of `subject` matches.
    bool matchesEntirely(std::string_view subject) const;

    /// Every match replaced by `replacement`, taken literally (no $ references).
    std::string replaceAll(std::string_view subject, std::string_view replacement) const;
    /// Every match replaced by what `replace` returns for it.
    std::string replaceAll(std::string_view subject,
                           const std::function<std::string(const RegexMatch&)>& replace) const;

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

} // namespace postlark
