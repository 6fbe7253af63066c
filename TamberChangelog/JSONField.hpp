// JSONField.hpp - strict typed reading of one value of a decoded JSON document.
#pragma once

#include "TamberChangelog/DecodeResult.hpp"

#include <QCoreApplication>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tamber {

/// One value inside a parsed JSON document, with the way to it ("versions[2].build") for the error
/// text. Readers demand the value's type: a missing key, a null or another type fails. Keys are
/// matched exactly; unknown keys are never looked at. A failure throws `JSONField::Failure`, which
/// `decodeJSONDocument` turns into the result's sentence; nothing else sees it.
///
/// A field borrows its value and its parent: use it only while the document and the parent live
/// (children are made on the stack inside the reader that walks them).
class JSONField {
    Q_DECLARE_TR_FUNCTIONS(JSONField)

public:
    struct Failure {
        QString sentence;
    };

    /// The top level of a document.
    explicit JSONField(const nlohmann::json& value) : value_(&value) {}

    /// Parses one whole document; syntax errors and invalid UTF-8 in strings fail.
    static nlohmann::json parse(std::string_view bytes);

    /// The member `key` of this object; it must be present and not null.
    JSONField member(std::string_view key) const;
    /// The member `key` of this object, or nothing when it is absent or null.
    std::optional<JSONField> optionalMember(std::string_view key) const;

    QString text() const;
    /// An integer that fits a signed 64-bit integer; a number with a fraction or out of range fails.
    std::int64_t int64() const;

    /// Calls `visit(JSONField)` for each element of this array, in order.
    template <class Visit> void forEachElement(Visit&& visit) const {
        requireArray();
        for (std::size_t index = 0; index < value_->size(); ++index)
            visit(JSONField((*value_)[index], this, index));
    }

    /// Fails with "`what` at <path> …" for a value that parsed but is not acceptable.
    [[noreturn]] void fail(const QString& problem) const;

private:
    JSONField(const nlohmann::json& value, const JSONField* parent, std::string_view key)
        : value_(&value), parent_(parent), key_(key) {}
    JSONField(const nlohmann::json& value, const JSONField* parent, std::size_t index)
        : value_(&value), parent_(parent), index_(index) {}

    void requireObject() const;
    void requireArray() const;
    QString path() const;

    const nlohmann::json* value_;
    const JSONField* parent_ = nullptr;
    std::string_view key_;
    std::optional<std::size_t> index_;
};

/// Parses `bytes` as one JSON document (UTF-8 checked) and hands its top level to `read`, which
/// builds the record; any failure becomes the result's error sentence.
template <class T, class Read> DecodeResult<T> decodeJSONDocument(std::string_view bytes, Read&& read) {
    try {
        const nlohmann::json document = JSONField::parse(bytes);
        return {read(JSONField(document)), {}};
    } catch (const JSONField::Failure& failure) {
        return {std::nullopt, failure.sentence};
    }
}

} // namespace tamber
