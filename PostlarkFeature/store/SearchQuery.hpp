// SearchQuery.hpp - the filter-query language: one line of text to an ordered list of clauses.
#pragma once

#include "model/Date.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// A parsed filter query: clauses that must all hold, in order, and whether messages in the Trash
/// may match. Parsing is a pure function of the text and never fails: a term that cannot be read
/// is dropped or searched for as plain text. Every text payload is an output of
/// `SearchEvaluator::normalizedSearchText` and never empty. Thread-safe.
struct SearchQuery {
    /// A set of address fields held as a bit mask; "addressed:" uses all five.
    struct AddressFields {
        std::int64_t rawValue = 0;

        static const AddressFields from;
        static const AddressFields to;
        static const AddressFields cc;
        static const AddressFields bcc;
        static const AddressFields replyTo;
        static const AddressFields all;

        constexpr AddressFields() = default;
        constexpr explicit AddressFields(std::int64_t raw) : rawValue(raw) {}
        constexpr AddressFields(std::initializer_list<AddressFields> members) {
            for (AddressFields member : members)
                rawValue |= member.rawValue;
        }

        constexpr bool isEmpty() const { return rawValue == 0; }
        constexpr bool contains(AddressFields member) const {
            return (rawValue & member.rawValue) == member.rawValue;
        }
        constexpr bool isSubset(AddressFields other) const { return (rawValue & ~other.rawValue) == 0; }
        constexpr bool isSuperset(AddressFields other) const { return other.isSubset(*this); }
        constexpr bool isDisjoint(AddressFields other) const { return (rawValue & other.rawValue) == 0; }

        friend constexpr AddressFields operator|(AddressFields a, AddressFields b) {
            return AddressFields(a.rawValue | b.rawValue);
        }
        friend constexpr AddressFields operator&(AddressFields a, AddressFields b) {
            return AddressFields(a.rawValue & b.rawValue);
        }
        friend constexpr AddressFields operator^(AddressFields a, AddressFields b) {
            return AddressFields(a.rawValue ^ b.rawValue);
        }
        /// Subtraction: the members of `a` that are not in `b`.
        friend constexpr AddressFields operator-(AddressFields a, AddressFields b) {
            return AddressFields(a.rawValue & ~b.rawValue);
        }

        /// Adds `member`; true when it was not already wholly present.
        constexpr bool insert(AddressFields member) {
            bool inserted = !contains(member);
            rawValue |= member.rawValue;
            return inserted;
        }
        /// Removes `member`; the part of it that was present, or nothing.
        constexpr std::optional<AddressFields> remove(AddressFields member) {
            AddressFields present = *this & member;
            rawValue &= ~member.rawValue;
            return present.isEmpty() ? std::nullopt : std::optional<AddressFields>(present);
        }
        /// Adds `member`; the part of it that was already present, or nothing.
        constexpr std::optional<AddressFields> update(AddressFields member) {
            AddressFields present = *this & member;
            rawValue |= member.rawValue;
            return present.isEmpty() ? std::nullopt : std::optional<AddressFields>(present);
        }

        friend constexpr bool operator==(AddressFields, AddressFields) = default;
    };

    /// What one clause tests. `kind` selects the case; only that case's payload is set, the
    /// others keep their defaults (so equality compares the case and its payload).
    struct Predicate {
        enum class Kind {
            text,
            address,
            subject,
            messageID,
            mailbox,
            tag,
            larger,
            smaller,
            before,
            after,
            read,
            tagged,
            attachment,
            inlineAttachment,
        };

        Kind kind = Kind::text;
        /// Normalised value of text, address, subject, messageID, mailbox and tag.
        std::string value;
        /// Fields searched by address.
        AddressFields fields;
        /// Byte count of larger and smaller (at least 1).
        std::int64_t byteCount = 0;
        /// Instant of before and after.
        Date instant;

        static Predicate text(std::string value) { return withValue(Kind::text, std::move(value)); }
        static Predicate address(AddressFields fields, std::string value) {
            Predicate p = withValue(Kind::address, std::move(value));
            p.fields = fields;
            return p;
        }
        static Predicate subject(std::string value) { return withValue(Kind::subject, std::move(value)); }
        static Predicate messageID(std::string value) { return withValue(Kind::messageID, std::move(value)); }
        static Predicate mailbox(std::string value) { return withValue(Kind::mailbox, std::move(value)); }
        static Predicate tag(std::string value) { return withValue(Kind::tag, std::move(value)); }
        static Predicate larger(std::int64_t bytes) { return withBytes(Kind::larger, bytes); }
        static Predicate smaller(std::int64_t bytes) { return withBytes(Kind::smaller, bytes); }
        static Predicate before(Date instant) { return withInstant(Kind::before, instant); }
        static Predicate after(Date instant) { return withInstant(Kind::after, instant); }
        static Predicate read() { return of(Kind::read); }
        static Predicate tagged() { return of(Kind::tagged); }
        static Predicate attachment() { return of(Kind::attachment); }
        static Predicate inlineAttachment() { return of(Kind::inlineAttachment); }

        friend bool operator==(const Predicate&, const Predicate&) = default;

    private:
        static Predicate of(Kind kind) {
            Predicate p;
            p.kind = kind;
            return p;
        }
        static Predicate withValue(Kind kind, std::string value) {
            Predicate p = of(kind);
            p.value = std::move(value);
            return p;
        }
        static Predicate withBytes(Kind kind, std::int64_t bytes) {
            Predicate p = of(kind);
            p.byteCount = bytes;
            return p;
        }
        static Predicate withInstant(Kind kind, Date instant) {
            Predicate p = of(kind);
            p.instant = instant;
            return p;
        }
    };

    /// One condition; it holds when the predicate does, or when it does not if negated.
    struct Clause {
        Predicate predicate;
        bool isNegated = false;
        friend bool operator==(const Clause&, const Clause&) = default;
    };

    /// The outcome of reading one term.
    struct Reading {
        enum class Outcome { clause, ignored, plainText };
        Outcome outcome = Outcome::ignored;
        /// Set for `clause` only.
        Predicate predicate;
        bool isNegated = false;
        friend bool operator==(const Reading&, const Reading&) = default;
    };

    /// Year, month, day (or hour, minute, second) as read, before any range check.
    using Fields = std::array<std::int64_t, 3>;

    std::vector<Clause> clauses;
    bool includesTrash = false;

    friend bool operator==(const SearchQuery&, const SearchQuery&) = default;

    /// The whole language: any text to a query.
    static SearchQuery parse(std::string_view text);

    /// Splits the text into terms at white space outside double quotes; quotes are dropped.
    static std::vector<std::string> tokenize(std::string_view text);
    /// Reads one term given as typed, lower-cased, and whether it carried a negation mark.
    static Reading readTerm(std::string_view term, std::string_view lowered, bool isNegated);
    /// The value of "larger:" or "smaller:" as a byte count of at least 1, or nothing. Counts
    /// beyond the signed 64-bit range are capped at its maximum.
    static std::optional<std::int64_t> parseSize(std::string_view value);
    /// The value of "before:" or "after:" as a local wall-clock instant, or nothing. Dates that do
    /// not exist in the calendar (2024-02-30) are nothing, never rolled over.
    static std::optional<Date> parseDate(std::string_view value);
    /// Three integers separated by runs of "/" and "-" as year, month, day, or nothing.
    static std::optional<Fields> parseDatePart(std::string_view part);
    /// "H[:M[:S]]" with an optional trailing "Z" as hour, minute, second; absent or empty is
    /// midnight; nothing when it cannot be read.
    static std::optional<Fields> parseTimePart(std::optional<std::string_view> part);

    /// The normalised name of the Trash mailbox, computed once.
    static const std::string& normalizedTrashName();
};

inline constexpr SearchQuery::AddressFields SearchQuery::AddressFields::from(std::int64_t{1});
inline constexpr SearchQuery::AddressFields SearchQuery::AddressFields::to(std::int64_t{2});
inline constexpr SearchQuery::AddressFields SearchQuery::AddressFields::cc(std::int64_t{4});
inline constexpr SearchQuery::AddressFields SearchQuery::AddressFields::bcc(std::int64_t{8});
inline constexpr SearchQuery::AddressFields SearchQuery::AddressFields::replyTo(std::int64_t{16});
inline constexpr SearchQuery::AddressFields SearchQuery::AddressFields::all(std::int64_t{31});

} // namespace postlark
