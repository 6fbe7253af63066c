// JSONValue.hpp - the agent endpoint's JSON document model: reading, writing, coercions, equality.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace postlark {

/// One JSON value of seven kinds. Integers and floating-point numbers stay distinct kinds: the
/// reader decides once, and nothing converts between them afterwards except `intValue`. Objects
/// keep their members in key byte order, which is the order they are written in.
///
/// A plain value: copies are independent, nothing is shared or locked. Reading refuses what is not
/// JSON (and nesting deeper than `maximumDepth`) by giving nothing; writing never fails.
class JSONValue {
public:
    enum class Kind { boolean, integer, number, string, array, object, null };

    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue>;
    using Member = std::pair<std::string, JSONValue>;

    /// Arrays and objects nested deeper than this are refused while reading, so that a body of
    /// brackets cannot exhaust a thread's stack when the tree is later walked or destroyed.
    static constexpr std::size_t maximumDepth = 512;

    JSONValue() = default;
    JSONValue(std::nullptr_t) {}
    JSONValue(bool value) : storage_(value) {}
    template <class Integer>
    requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>) JSONValue(Integer value)
        : storage_(static_cast<std::int64_t>(value)) {}
    JSONValue(double value) : storage_(value) {}
    JSONValue(std::string value) : storage_(std::move(value)) {}
    JSONValue(std::string_view value) : storage_(std::string(value)) {}
    JSONValue(const char* value) : storage_(std::string(value)) {}
    JSONValue(Array value) : storage_(std::move(value)) {}
    JSONValue(Object value) : storage_(std::move(value)) {}

    /// An object from key-value pairs; a repeated key takes the later pair's value.
    static JSONValue object(std::initializer_list<Member> members);
    static JSONValue object(std::vector<Member> members);
    /// An array of string values in the given order.
    static JSONValue strings(const std::vector<std::string>& texts);

    /// The value that the JSON text spells (any kind may stand at the top level); nothing for text
    /// that is not JSON, a number too large for a double, or nesting deeper than `maximumDepth`.
    static std::optional<JSONValue> read(std::string_view text);

    /// Compact UTF-8 JSON: members sorted by key, "/" unescaped, no white space outside strings,
    /// invalid UTF-8 in strings as U+FFFD, a non-finite number as null.
    std::string encoded() const;
    /// The same text as `encoded`.
    std::string text() const { return encoded(); }

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    const bool* asBool() const { return std::get_if<bool>(&storage_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&storage_); }
    const double* asNumber() const { return std::get_if<double>(&storage_); }
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    const Array* asArray() const { return std::get_if<Array>(&storage_); }
    const Object* asObject() const { return std::get_if<Object>(&storage_); }
    Array* asArray() { return std::get_if<Array>(&storage_); }
    Object* asObject() { return std::get_if<Object>(&storage_); }

    /// The member under `key` of an object; nothing for an absent key or any other kind.
    const JSONValue* member(std::string_view key) const;

    /// An integer itself; a number truncated toward zero when it lies in the 64-bit range (nothing
    /// for NaN, infinities and values outside it); a string of an optional sign and decimal digits
    /// that fits in 64 bits. Nothing for everything else.
    std::optional<std::int64_t> intValue() const;
    /// A boolean itself; a string that lower-cases to true, 1, yes (true) or false, 0, no (false).
    std::optional<bool> boolValue() const;

    /// Same kind and equal payload: numbers by ==, strings by canonical equivalence, objects by
    /// their members whatever order they were built in. An integer never equals a number.
    friend bool operator==(const JSONValue& a, const JSONValue& b);

private:
    struct Reader;

    void write(std::string& out) const;

    // The alternatives follow `Kind`.
    std::variant<bool, std::int64_t, double, std::string, Array, Object, std::monostate> storage_{
        std::monostate{}};
};

} // namespace postlark
