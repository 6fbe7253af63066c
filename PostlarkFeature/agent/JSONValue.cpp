// JSONValue.cpp - the agent endpoint's JSON document model: reading, writing, coercions, equality.
#include "agent/JSONValue.hpp"

#include "text/CaseFolding.hpp"
#include "text/DecimalInteger.hpp"
#include "text/JSONWriter.hpp"
#include "text/UTF8.hpp"

#include <nlohmann/json.hpp>
#include <unicode/normalizer2.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace postlark {

namespace {

// 2^63: the first double above every int64_t; -2^63 is the smallest int64_t and exact as a double.
constexpr double twoTo63 = 9223372036854775808.0;

// True on the half-open range [-2^63, 2^63), the doubles a cast to int64_t can hold without
// undefined behaviour; NaN fails both comparisons and so gives false.
bool fitsInt64(double value) {
    return value >= -twoTo63 && value < twoTo63;
}

bool canonicallyEqual(const std::string& a, const std::string& b) {
    // Identical bytes answer without ICU; otherwise both sides go through NFD, so a precomposed
    // "é" equals "e" followed by a combining acute accent.
    if (a == b)
        return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // If ICU cannot supply the normalizer, or either normalization fails, the strings count as
    // unequal.
    if (U_FAILURE(status))
        return false;
    icu::UnicodeString left = nfd->normalize(UTF8::toUnicodeString(a), status);
    icu::UnicodeString right = nfd->normalize(UTF8::toUnicodeString(b), status);
    return U_SUCCESS(status) && left == right;
}

} // namespace

/// Builds the tree from nlohmann's event stream, so numbers are classified from what the text held
/// (a signed, unsigned or floating-point token) before anything rounds them.
struct JSONValue::Reader : nlohmann::json_sax<nlohmann::json> {
    // The top-level value; it stays null until the first event places something.
    JSONValue root;
    // Pointers to the containers still open, outermost first; its size is the current nesting
    // depth.
    std::vector<JSONValue*> open;
    // The key from the last key event, used by the next value placed into an object.
    std::string pendingKey;

    /// Places `value` in the innermost open container (or as the root) and returns where it went.
    JSONValue* place(JSONValue value) {
        // Nothing open means the value stands at the top level.
        if (open.empty()) {
            root = std::move(value);
            return &root;
        }
        auto& container = open.back()->storage_;
        if (auto* array = std::get_if<Array>(&container)) {
            array->push_back(std::move(value));
            return &array->back();
        }
        auto& object = std::get<Object>(container);
        // A repeated key replaces the earlier member's value, so the last duplicate wins; moving
        // pendingKey out is fine because a key event sets it again before each member.
        return &object.insert_or_assign(std::move(pendingKey), std::move(value)).first->second;
    }

    bool add(JSONValue value) {
        place(std::move(value));
        return true;
    }

    bool openContainer(JSONValue container) {
        // The depth test runs before the container is placed, so at most maximumDepth containers
        // are ever open; returning false makes sax_parse stop and report failure.
        if (open.size() >= maximumDepth)
            return false;
        // Only the innermost open container grows, so this pointer stays valid until it closes.
        open.push_back(place(std::move(container)));
        return true;
    }

    bool null() override { return add(JSONValue()); }
    bool boolean(bool value) override { return add(JSONValue(value)); }
    bool number_integer(number_integer_t value) override { return add(JSONValue(value)); }
    bool number_unsigned(number_unsigned_t value) override {
        // Values up to INT64_MAX keep the integer kind; a larger one such as 18446744073709551615
        // can only become a double (about 1.8446744073709552e19) of the number kind.
        if (value <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return add(JSONValue(static_cast<std::int64_t>(value)));
        return add(JSONValue(static_cast<double>(value)));
    }
    bool number_float(number_float_t value, const string_t&) override {
        // 3.0, 1e2 and -0.0 are integers; the range test comes first because converting a double
        // outside int64_t's range is undefined.
        if (std::isfinite(value) && fitsInt64(value)) {
            auto integer = static_cast<std::int64_t>(value);
            // Round trip through the cast: 2.5 becomes 2, which differs from 2.5, so it stays a
            // number; 1e19 fails the range test and also stays a number.
            if (static_cast<double>(integer) == value)
                return add(JSONValue(integer));
        }
        return add(JSONValue(value));
    }
    bool string(string_t& value) override { return add(JSONValue(std::move(value))); }
    // Binary values cannot come from JSON text; one would be stored as null.
    bool binary(binary_t&) override { return add(JSONValue()); }
    bool start_object(std::size_t) override { return openContainer(JSONValue(Object{})); }
    bool key(string_t& value) override {
        pendingKey = std::move(value);
        return true;
    }
    bool end_object() override {
        // An end event only follows a start that succeeded, since a refused start stops the parse,
        // so popping keeps open in step with the nesting.
        open.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return openContainer(JSONValue(Array{})); }
    bool end_array() override {
        open.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        // Returning false ends the parse, so read gives nothing.
        return false;
    }
};

// Elements of an initializer_list are const, so keys and values are copied; the vector overload
// moves them instead.
JSONValue JSONValue::object(std::initializer_list<Member> members) {
    Object object;
    for (const auto& [key, value] : members)
        object.insert_or_assign(key, value);
    return JSONValue(std::move(object));
}

JSONValue JSONValue::object(std::vector<Member> members) {
    Object object;
    for (auto& [key, value] : members)
        object.insert_or_assign(std::move(key), std::move(value));
    return JSONValue(std::move(object));
}

JSONValue JSONValue::strings(const std::vector<std::string>& texts) {
    Array array;
    array.reserve(texts.size());
    for (const auto& text : texts)
        array.emplace_back(text);
    return JSONValue(std::move(array));
}

std::optional<JSONValue> JSONValue::read(std::string_view text) {
    Reader reader;
    // Strict: the whole text is one value; nlohmann refuses numbers that overflow a double.
    if (!nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true, false))
        return std::nullopt;
    // The root is moved out because the Reader is discarded on return.
    return std::move(reader.root);
}

std::string JSONValue::encoded() const {
    std::string out;
    write(out);
    return out;
}

void JSONValue::write(std::string& out) const {
    switch (kind()) {
    case Kind::boolean:
        out += std::get<bool>(storage_) ? "true" : "false";
        return;
    case Kind::integer: {
        // 24 bytes hold the longest int64_t, "-9223372036854775808" at 20 characters, so to_chars
        // always has room.
        char buffer[24];
        auto end = std::to_chars(buffer, buffer + sizeof buffer, std::get<std::int64_t>(storage_)).ptr;
        out.append(buffer, end);
        return;
    }
    case Kind::number: {
        double value = std::get<double>(storage_);
        // JSON has no spelling for NaN or infinity; null in place keeps the rest of the reply.
        if (!std::isfinite(value)) {
            out += "null";
            return;
        }
        JSONWriter::appendNumber(out, value);
        return;
    }
    case Kind::string:
        JSONWriter::appendString(out, std::get<std::string>(storage_));
        return;
    case Kind::array: {
        out += '[';
        bool first = true;
        // Elements go out in stored order, separated by commas with no white space.
        for (const auto& element : std::get<Array>(storage_)) {
            if (!first)
                out += ',';
            first = false;
            element.write(out);
        }
        out += ']';
        return;
    }
    case Kind::object: {
        out += '{';
        bool first = true;
        // std::map iterates in key byte order, so equal members always encode to the same text
        // regardless of insertion order.
        for (const auto& [key, value] : std::get<Object>(storage_)) {
            if (!first)
                out += ',';
            first = false;
            JSONWriter::appendString(out, key);
            out += ':';
            value.write(out);
        }
        out += '}';
        return;
    }
    case Kind::null:
        out += "null";
        return;
    }
}

const JSONValue* JSONValue::member(std::string_view key) const {
    const auto* object = asObject();
    if (!object)
        return nullptr;
    // Object uses the default comparator, whose find needs a std::string, hence the copy of key.
    auto found = object->find(std::string(key));
    return found == object->end() ? nullptr : &found->second;
}

std::optional<std::int64_t> JSONValue::intValue() const {
    if (const auto* integer = asInteger())
        return *integer;
    if (const auto* number = asNumber()) {
        // The range test guards the cast below, which truncates toward zero: -2.7 gives -2, while
        // 2^63 itself gives nothing.
        if (std::isnan(*number) || !fitsInt64(*number))
            return std::nullopt;
        return static_cast<std::int64_t>(*number);
    }
    // Text counts in the strict decimal form query items use: a sign, digits, nothing else.
    const auto* text = asString();
    if (!text)
        return std::nullopt;
    return DecimalInteger::parse(*text);
}

std::optional<bool> JSONValue::boolValue() const {
    if (const auto* flag = asBool())
        return *flag;
    const auto* text = asString();
    if (!text)
        return std::nullopt;
    // Lower-casing is ASCII-only, so "TRUE" and "Yes" match, while " true" with a leading space
    // gives nothing.
    std::string lowered = CaseFolding::asciiLowercased(*text);
    if (lowered == "true" || lowered == "1" || lowered == "yes")
        return true;
    if (lowered == "false" || lowered == "0" || lowered == "no")
        return false;
    return std::nullopt;
}

bool operator==(const JSONValue& a, const JSONValue& b) {
    // Kinds must match first, so integer 1 and number 1.0 differ; read never gives the latter for
    // the text "1.0", since the Reader turns it into the integer 1.
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case JSONValue::Kind::boolean:
        return *a.asBool() == *b.asBool();
    case JSONValue::Kind::integer:
        return *a.asInteger() == *b.asInteger();
    case JSONValue::Kind::number:
        // Plain double comparison: NaN never equals itself, and 0.0 equals -0.0.
        return *a.asNumber() == *b.asNumber();
    case JSONValue::Kind::string:
        return canonicallyEqual(*a.asString(), *b.asString());
    case JSONValue::Kind::array: {
        const auto& left = *a.asArray();
        const auto& right = *b.asArray();
        // Comparing a value with itself skips the element walk.
        if (&left == &right)
            return true;
        if (left.size() != right.size())
            return false;
        for (std::size_t i = 0; i < left.size(); ++i)
            if (!(left[i] == right[i]))
                return false;
        return true;
    }
    case JSONValue::Kind::object: {
        const auto& left = *a.asObject();
        const auto& right = *b.asObject();
        // Equal sizes plus every left key found in right means the key sets match; keys compare by
        // bytes through the map, and only values go through canonical string equality.
        if (left.size() != right.size())
            return false;
        for (const auto& [key, value] : left) {
            auto found = right.find(key);
            if (found == right.end() || !(value == found->second))
                return false;
        }
        return true;
    }
    case JSONValue::Kind::null:
        return true;
    }
    return false;
}

} // namespace postlark
