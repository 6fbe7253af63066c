// SearchQuery.cpp - the filter-query language: one line of text to an ordered list of clauses.
#include "store/SearchQuery.hpp"

#include "model/EmailMessage.hpp"
#include "store/SearchEvaluator.hpp"
#include "text/CaseFolding.hpp"
#include "text/Graphemes.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <charconv>
#include <chrono>
#include <ctime>
#include <limits>

namespace postlark {

namespace {

using Kind = SearchQuery::Predicate::Kind;
using AddressFields = SearchQuery::AddressFields;
using Fields = SearchQuery::Fields;

// Numbers in dates are range-checked after reading; anything this large is already out of range, so
// reading saturates here instead of overflowing.
constexpr std::int64_t saturatedInteger = 1'000'000'000'000;

bool isASCIIDigit(char c) {
    return c >= '0' && c <= '9';
}

// A character is white space when its first code point has the White_Space property.
bool isWhiteSpaceCharacter(std::string_view cluster) {
    std::size_t pos = 0;
    // Only the first code point of the cluster is decoded, so a space followed by a combining mark
    // still counts as white space; `pos` is just the decode cursor.
    return !cluster.empty() && UnicodeSets::isRegexSpace(UTF8::decode(cluster, pos));
}

// Whether `lowered` begins with the ASCII `keyword` as whole characters: "to:" followed by a
// combining mark is not the keyword "to:".
bool hasKeywordPrefix(std::string_view lowered, std::string_view keyword) {
    if (!lowered.starts_with(keyword))
        return false;
    // An ASCII byte after the keyword cannot join the keyword's last character, so only a
    // non-ASCII follower needs the grapheme check. For "to:" plus U+0301, the first three
    // characters span five bytes, not three, and the prefix is rejected.
    if (lowered.size() == keyword.size() || static_cast<unsigned char>(lowered[keyword.size()]) < 0x80)
        return true;
    return Graphemes::prefix(lowered, keyword.size()).size() == keyword.size();
}

// `term` without its first `count` characters.
std::string_view dropCharacters(std::string_view term, std::size_t count) {
    // Counts grapheme clusters, not bytes. Callers pass the byte length of an ASCII keyword, which
    // equals its character count, and cut the term as typed, whose bytes may differ from its
    // lower-cased form.
    return term.substr(Graphemes::prefix(term, count).size());
}

// A decimal integer: ASCII digits after an optional sign, read with saturation.
std::optional<std::int64_t> readInteger(std::string_view piece, bool allowMinus) {
    bool negative = false;
    // '+' is always accepted; '-' only when `allowMinus` is set, as for time fields, where
    // isValidTime later rejects a negative value.
    if (!piece.empty() && (piece.front() == '+' || (allowMinus && piece.front() == '-'))) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : piece) {
        if (!isASCIIDigit(c))
            return std::nullopt;
        // Saturating keeps value*10 well inside the int64 range, so a 30-digit year reads as 1e12
        // and fails the range check instead of wrapping.
        value = std::min(saturatedInteger, value * 10 + (c - '0'));
    }
    return negative ? -value : value;
}

// Splits at any of `separators`, dropping empty pieces.
std::vector<std::string_view> splitDroppingEmpty(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Looping while start <= size lets the piece after the last separator be taken. Adjacent
    // separators give empty spans that are skipped, so "2024//03-15" gives 2024, 03, 15.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::optional<std::chrono::year_month_day> validDate(const Fields& date) {
    // Year 0 does not exist in the Gregorian calendar; four characters cap it at 9999.
    if (date[0] < 1 || date[0] > 9999 || date[1] < 1 || date[1] > 12 || date[2] < 1 || date[2] > 31)
        return std::nullopt;
    // Months in 1..12 and days in 1..31 can still name no date; ok() rejects dates such as
    // 2023-02-29 or 2024-04-31.
    std::chrono::year_month_day ymd{std::chrono::year(static_cast<int>(date[0])),
                                    std::chrono::month(static_cast<unsigned>(date[1])),
                                    std::chrono::day(static_cast<unsigned>(date[2]))};
    if (!ymd.ok())
        return std::nullopt;
    return ymd;
}

bool isValidTime(const Fields& time) {
    // Seconds stop at 59, so a leap second such as 23:59:60 is not a valid time.
    return time[0] >= 0 && time[0] <= 23 && time[1] >= 0 && time[1] <= 59 && time[2] >= 0 && time[2] <= 59;
}

// A fixed number of ASCII digits at `pos`, advancing past them.
std::optional<std::int64_t> readDigits(std::string_view text, std::size_t& pos, std::size_t count) {
    // Fails without moving `pos` when fewer than `count` bytes remain or one of them is not an
    // ASCII digit; `pos` advances only on success.
    if (pos + count > text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (!isASCIIDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
}

bool readChar(std::string_view text, std::size_t& pos, std::string_view allowed) {
    // Tests one byte against the allowed set, so "Tt" accepts the separator in either case.
    if (pos >= text.size() || allowed.find(text[pos]) == std::string_view::npos)
        return false;
    ++pos;
    return true;
}

// An RFC 3339 date-time without fractional seconds: YYYY-MM-DDTHH:MM:SS then Z or +HH:MM.
std::optional<Date> parseInternetDateTime(std::string_view text) {
    // Fields are read strictly in sequence with fixed widths. Any deviation, including text after
    // the offset, gives nothing.
    std::size_t pos = 0;
    Fields date{}, time{};
    auto year = readDigits(text, pos, 4);
    if (!year || !readChar(text, pos, "-"))
        return std::nullopt;
    auto month = readDigits(text, pos, 2);
    if (!month || !readChar(text, pos, "-"))
        return std::nullopt;
    auto day = readDigits(text, pos, 2);
    if (!day || !readChar(text, pos, "Tt"))
        return std::nullopt;
    auto hour = readDigits(text, pos, 2);
    if (!hour || !readChar(text, pos, ":"))
        return std::nullopt;
    auto minute = readDigits(text, pos, 2);
    if (!minute || !readChar(text, pos, ":"))
        return std::nullopt;
    auto second = readDigits(text, pos, 2);
    if (!second)
        return std::nullopt;
    std::int64_t offsetSeconds = 0;
    // Without Z an explicit signed offset is required; a missing sign fails.
    if (!readChar(text, pos, "Zz")) {
        if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-'))
            return std::nullopt;
        std::int64_t sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        auto offsetHours = readDigits(text, pos, 2);
        if (!offsetHours || !readChar(text, pos, ":"))
            return std::nullopt;
        auto offsetMinutes = readDigits(text, pos, 2);
        if (!offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        // The offset is subtracted below. For 10:00:00+02:00 the offset is 7200 seconds, taken off
        // 36000, which gives 08:00 UTC.
        offsetSeconds = sign * (*offsetHours * 3600 + *offsetMinutes * 60);
    }
    if (pos != text.size())
        return std::nullopt;
    date = {*year, *month, *day};
    time = {*hour, *minute, *second};
    auto ymd = validDate(date);
    if (!ymd || !isValidTime(time))
        return std::nullopt;
    // Days since 1970-01-01 for the civil date; 2024-03-15 gives 19797. Multiplied by 86400, plus
    // the time of day, minus the offset, this gives the Unix seconds.
    auto days = std::chrono::sys_days(*ymd).time_since_epoch().count();
    double unix = static_cast<double>(days) * 86400.0 +
                  static_cast<double>(time[0] * 3600 + time[1] * 60 + time[2]) -
                  static_cast<double>(offsetSeconds);
    return Date::fromUnix(unix);
}

// A wall-clock time of the local time zone as an instant. Callers validate first: mktime would
// silently roll 2024-02-30 over into March.
Date localInstant(const Fields& date, const Fields& time) {
    // tm_year counts from 1900 and tm_mon from 0, so 2024-03-15 becomes 124, 2, 15.
    std::tm fields{};
    fields.tm_year = static_cast<int>(date[0] - 1900);
    fields.tm_mon = static_cast<int>(date[1] - 1);
    fields.tm_mday = static_cast<int>(date[2]);
    fields.tm_hour = static_cast<int>(time[0]);
    fields.tm_min = static_cast<int>(time[1]);
    fields.tm_sec = static_cast<int>(time[2]);
    fields.tm_isdst = -1; // let the zone rules decide, also across a daylight-saving change
    return Date::fromUnix(static_cast<double>(std::mktime(&fields)));
}

// One row of readTerm's address table: a keyword and the fields its value is searched in.
struct AddressKeyword {
    std::string_view keyword;
    AddressFields fields;
};

// One row of readTerm's value table: a keyword and the Predicate factory that receives its
// normalised value.
struct ValueKeyword {
    std::string_view keyword;
    SearchQuery::Predicate (*make)(std::string value);
};

} // namespace

std::vector<std::string> SearchQuery::tokenize(std::string_view text) {
    // Example: `subject:"hello world" to:bob` gives "subject:hello world" and "to:bob". An
    // unmatched quote keeps everything after it in one term.
    std::vector<std::string> terms;
    std::string current;
    bool inQuotes = false;
    auto finishTerm = [&] {
        // Only the ends are trimmed. Blanks inside quotes stay in the term, and a term left empty,
        // such as one from "", is not added.
        std::string_view trimmed = UnicodeSets::trimmed(current, &UnicodeSets::isBlank);
        if (!trimmed.empty())
            terms.emplace_back(trimmed);
        current.clear();
    };
    Graphemes::forEach(text, [&](std::string_view character) {
        // Whole clusters are compared, so a quote carrying a combining mark is kept as text and
        // does not toggle quoting.
        if (character == "\"")
            inQuotes = !inQuotes;
        else if (!inQuotes && isWhiteSpaceCharacter(character))
            finishTerm();
        else
            current.append(character);
        return true;
    });
    finishTerm();
    return terms;
}

SearchQuery SearchQuery::parse(std::string_view text) {
    SearchQuery query;
    for (const std::string& term : tokenize(text)) {
        // Terms made only of separators, such as "," or "()", normalise to nothing and are dropped
        // before any keyword is read.
        if (SearchEvaluator::normalizedSearchText(term).empty())
            continue;

        std::string_view body = term;
        bool isNegated = false;
        // A leading ! or - negates only when more follows and the mark is a character of its own.
        // A lone "-" stays a plain-text term, and a "-" carrying a combining mark is no negation.
        if ((term.front() == '!' || term.front() == '-') && term.size() > 1 &&
            Graphemes::prefix(term, 1).size() == 1) {
            body.remove_prefix(1);
            isNegated = true;
        }

        // Keywords are matched on a lower-cased copy, while values are cut from `body` as typed.
        std::string lowered = CaseFolding::lowercased(body);
        if (lowered == "in:trash") {
            // A later in:trash term overrides an earlier one, so "in:trash -in:trash" leaves the
            // Trash excluded.
            query.includesTrash = !isNegated;
            continue;
        }

        Reading reading = readTerm(body, lowered, isNegated);
        switch (reading.outcome) {
        case Reading::Outcome::clause:
            // A positive mailbox clause whose value equals the normalised Trash name also sets
            // includesTrash, as in:trash would; a negated one does not.
            if (reading.predicate.kind == Kind::mailbox && !reading.isNegated &&
                reading.predicate.value == normalizedTrashName())
                query.includesTrash = true;
            query.clauses.push_back(Clause{std::move(reading.predicate), reading.isNegated});
            break;
        case Reading::Outcome::ignored:
            break;
        case Reading::Outcome::plainText: {
            // Plain text is normalised from `body`, without the negation mark, and negated by it:
            // "-Foo,Bar" gives the text "foo bar", negated.
            std::string value = SearchEvaluator::normalizedSearchText(body);
            if (!value.empty())
                query.clauses.push_back(Clause{Predicate::text(std::move(value)), isNegated});
            break;
        }
        }
    }
    return query;
}

SearchQuery::Reading SearchQuery::readTerm(std::string_view term, std::string_view lowered, bool isNegated) {
    // Matching whole keywords with starts_with keeps "bcc:" from matching "cc:" and "reply-to:"
    // from matching "to:".
    static constexpr AddressKeyword addressKeywords[] = {
        {"to:", AddressFields::to},
        {"from:", AddressFields::from},
        {"cc:", AddressFields::cc},
        {"bcc:", AddressFields::bcc},
        {"reply-to:", AddressFields::replyTo},
        {"addressed:", AddressFields::all},
    };
    static constexpr ValueKeyword valueKeywords[] = {
        {"subject:", &Predicate::subject},
        {"message-id:", &Predicate::messageID},
        {"mailbox:", &Predicate::mailbox},
        {"tag:", &Predicate::tag},
    };

    auto clause = [](Predicate predicate, bool negated) {
        return Reading{Reading::Outcome::clause, std::move(predicate), negated};
    };
    auto ignored = [] { return Reading{Reading::Outcome::ignored, Predicate{}, false}; };
    // The term as typed is cut by characters rather than bytes, because lower-casing may change
    // byte lengths; the rest is then normalised.
    auto valueOf = [term](std::string_view keyword) {
        return SearchEvaluator::normalizedSearchText(dropCharacters(term, keyword.size()));
    };

    for (const AddressKeyword& row : addressKeywords) {
        if (!hasKeywordPrefix(lowered, row.keyword))
            continue;
        std::string value = valueOf(row.keyword);
        // A keyword with no usable value, such as "to:" or "from:,", is dropped rather than
        // searched as text.
        if (value.empty())
            return ignored();
        return clause(Predicate::address(row.fields, std::move(value)), isNegated);
    }
    for (const ValueKeyword& row : valueKeywords) {
        if (!hasKeywordPrefix(lowered, row.keyword))
            continue;
        std::string value = valueOf(row.keyword);
        if (value.empty())
            return ignored();
        return clause(row.make(std::move(value)), isNegated);
    }
    // A size keyword whose value is not a size falls through and ends as plain text.
    if (hasKeywordPrefix(lowered, "larger:")) {
        // When parseSize fails, the later checks still run and none matches, so "larger:huge" ends
        // as the plain-text term "larger:huge".
        if (auto bytes = parseSize(dropCharacters(term, 7)))
            return clause(Predicate::larger(*bytes), isNegated);
    }
    if (hasKeywordPrefix(lowered, "smaller:")) {
        if (auto bytes = parseSize(dropCharacters(term, 8)))
            return clause(Predicate::smaller(*bytes), isNegated);
    }
    if (hasKeywordPrefix(lowered, "before:")) {
        // Unlike a size, an unreadable date is dropped and not searched as text.
        auto instant = parseDate(dropCharacters(term, 7));
        return instant ? clause(Predicate::before(*instant), isNegated) : ignored();
    }
    if (hasKeywordPrefix(lowered, "after:")) {
        auto instant = parseDate(dropCharacters(term, 6));
        return instant ? clause(Predicate::after(*instant), isNegated) : ignored();
    }
    if (lowered == "is:read")
        return clause(Predicate::read(), isNegated);
    // is:unread is the read predicate with its negation flipped, so "-is:unread" becomes an
    // unnegated read clause.
    if (lowered == "is:unread")
        return clause(Predicate::read(), !isNegated);
    if (lowered == "is:tagged")
        return clause(Predicate::tagged(), isNegated);
    if (lowered == "has:attachment" || lowered == "has:attachments")
        return clause(Predicate::attachment(), isNegated);
    if (lowered == "has:inline" || lowered == "has:inlines")
        return clause(Predicate::inlineAttachment(), isNegated);
    // Anything else, including unknown keywords such as "foo:bar", is searched as plain text by
    // parse.
    return Reading{Reading::Outcome::plainText, Predicate{}, false};
}

std::optional<std::int64_t> SearchQuery::parseSize(std::string_view value) {
    // Lower-cased so that units match in any case, as in "10KB".
    std::string lowered = CaseFolding::lowercased(value);
    std::string_view rest = lowered;
    if (rest.empty())
        return std::nullopt;

    // Non-ASCII numerals would be taken into the number and then fail to convert, and as a unit
    // they are no unit either, so reading ASCII digits alone gives the same answers.
    std::size_t end = 0;
    while (end < rest.size() && isASCIIDigit(rest[end]))
        ++end;
    if (end == 0)
        return std::nullopt;
    // A fraction needs at least one digit after the point: "1." is rejected and "1.5" is read.
    if (end < rest.size() && rest[end] == '.') {
        std::size_t fraction = end + 1;
        while (fraction < rest.size() && isASCIIDigit(rest[fraction]))
            ++fraction;
        if (fraction == end + 1)
            return std::nullopt;
        end = fraction;
    }
    std::string_view number = rest.substr(0, end);
    rest.remove_prefix(end);
    // At most one ASCII space may separate the number from its unit; such a space can come only
    // from a quoted term.
    if (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);

    double factor = 0;
    // Units are binary: "2k" is 2048 bytes and "1.5mb" is 1572864.
    if (rest.empty())
        factor = 1;
    else if (rest == "k" || rest == "kb")
        factor = 1024;
    else if (rest == "m" || rest == "mb")
        factor = 1024.0 * 1024.0;
    else
        return std::nullopt;

    double amount = 0;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), amount);
    // Only very long digit strings get here. Hundreds of integer digits become infinity, which is
    // capped below, while a long fraction with no non-zero integer digit becomes 0 and is
    // rejected.
    if (ec == std::errc::result_out_of_range) {
        // Too large for a double, or too small to tell from zero.
        bool hasNonZeroIntegerDigit = false;
        for (char c : number.substr(0, number.find('.')))
            hasNonZeroIntegerDigit = hasNonZeroIntegerDigit || c != '0';
        amount = hasNonZeroIntegerDigit ? std::numeric_limits<double>::infinity() : 0;
    } else if (ec != std::errc() || ptr != number.data() + number.size()) {
        return std::nullopt;
    }

    // Cap before converting: a double beyond the integer range has no defined conversion.
    double bytes = amount * factor;
    constexpr double limit = 9223372036854775808.0; // 2^63
    // The negated test also catches infinity; such counts become the int64 maximum.
    if (!(bytes < limit))
        return std::numeric_limits<std::int64_t>::max();
    auto count = static_cast<std::int64_t>(bytes);
    // The conversion truncates toward zero, so "0" and "0.5" give nothing, which keeps every size
    // at least 1.
    if (count <= 0)
        return std::nullopt;
    return count;
}

std::optional<SearchQuery::Fields> SearchQuery::parseDatePart(std::string_view part) {
    std::vector<std::string_view> pieces = splitDroppingEmpty(part, "/-");
    if (pieces.size() != 3)
        return std::nullopt;
    Fields numbers{};
    for (std::size_t i = 0; i < 3; ++i) {
        auto number = readInteger(pieces[i], false);
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
    }
    // A four-character first piece reads as year-month-day, else a four-character last piece as
    // month-day-year: "03/15/2024" gives 2024, 3, 15. Two-digit years match neither layout and
    // give nothing.
    if (pieces[0].size() == 4)
        return numbers;
    if (pieces[2].size() == 4)
        return Fields{numbers[2], numbers[0], numbers[1]};
    return std::nullopt;
}

std::optional<SearchQuery::Fields> SearchQuery::parseTimePart(std::optional<std::string_view> part) {
    if (!part || part->empty())
        return Fields{0, 0, 0};
    std::string_view text = *part;
    // A trailing Z is removed before splitting. Missing minutes and seconds stay 0, so "9" is
    // 09:00:00 and "9:30" is 09:30:00.
    if (text.back() == 'Z' || text.back() == 'z')
        text.remove_suffix(1);
    std::vector<std::string_view> pieces = splitDroppingEmpty(text, ":");
    if (pieces.empty() || pieces.size() > 3)
        return std::nullopt;
    Fields numbers{0, 0, 0};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Signs are accepted here, and parseDate rejects negative values through isValidTime.
        auto number = readInteger(pieces[i], true);
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
    }
    return numbers;
}

std::optional<Date> SearchQuery::parseDate(std::string_view value) {
    std::string_view trimmed = UnicodeSets::trimmed(value, &UnicodeSets::isBlank);
    if (trimmed.empty())
        return std::nullopt;

    std::string_view datePart = trimmed;
    std::optional<std::string_view> timePart;
    // The date ends at the first space or T, so "2024-03-15 10:30" and "2024-03-15T10:30" split
    // alike.
    std::size_t split = trimmed.find_first_of(" Tt");
    if (split != std::string_view::npos) {
        datePart = trimmed.substr(0, split);
        timePart = trimmed.substr(split + 1);
    }

    auto date = parseDatePart(datePart);
    if (!date)
        return parseInternetDateTime(trimmed);
    auto time = parseTimePart(timePart);
    if (!time)
        return std::nullopt;
    if (!validDate(*date) || !isValidTime(*time))
        return std::nullopt;
    return localInstant(*date, *time);
}

const std::string& SearchQuery::normalizedTrashName() {
    // A function-local static is initialised once, on first use, and C++ makes that initialisation
    // thread-safe.
    static const std::string name = SearchEvaluator::normalizedSearchText(trashFolderName);
    return name;
}

} // namespace postlark
