// JSONField.cpp - strict typed reading of one value of a decoded JSON document.
#include "TamberChangelog/JSONField.hpp"

#include <cmath>
#include <limits>

namespace tamber {

// Both kinds of nlohmann error turn into a Failure, the only exception decodeJSONDocument catches.
nlohmann::json JSONField::parse(std::string_view bytes) {
    try {
        return nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::parse_error& error) {
        throw Failure{tr("The document is not valid JSON (at byte %1).").arg(error.byte)};
    } catch (const nlohmann::json::exception&) {
        // A number too large for a double ("1e400") is an out_of_range error, not a parse error.
        throw Failure{tr("The document holds a number that is out of range.")};
    }
}

JSONField JSONField::member(std::string_view key) const {
    requireObject();
    auto found = value_->find(key);
    if (found == value_->end() || found->is_null())
        JSONField(nlohmann::json(), this, key).fail(tr("is missing"));
    return JSONField(*found, this, key);
}

std::optional<JSONField> JSONField::optionalMember(std::string_view key) const {
    requireObject();
    auto found = value_->find(key);
    if (found == value_->end() || found->is_null())
        return std::nullopt;
    return JSONField(*found, this, key);
}

QString JSONField::text() const {
    if (!value_->is_string())
        fail(tr("is not text"));
    // The stored bytes are decoded as UTF-8 into the QString.
    return QString::fromStdString(value_->get_ref<const std::string&>());
}

std::int64_t JSONField::int64() const {
    // Stored signed integers are returned as they are; unsigned ones only up to INT64_MAX, so
    // 9223372036854775808 fails.
    if (value_->is_number_integer() && !value_->is_number_unsigned())
        return value_->get<std::int64_t>();
    if (value_->is_number_unsigned()) {
        const auto number = value_->get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(number);
    } else if (value_->is_number_float()) {
        // A whole number written with a fraction or exponent ("2.0", "1e3") still is that integer;
        // 2^63 is the first double that no longer fits.
        const double number = value_->get<double>();
        // Example: "1e3" reads as 1000, while "2.5" fails because trunc changes it.
        if (std::trunc(number) == number && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0)
            return static_cast<std::int64_t>(number);
    }
    fail(tr("is not a whole number that fits in 64 bits"));
}

void JSONField::requireObject() const {
    if (!value_->is_object())
        fail(tr("is not an object"));
}

void JSONField::requireArray() const {
    if (!value_->is_array())
        fail(tr("is not a list"));
}

void JSONField::fail(const QString& problem) const {
    const QString where = path();
    // At the top level the path is empty, giving "The document is not an object."
    if (where.isEmpty())
        throw Failure{tr("The document %1.").arg(problem)};
    throw Failure{tr("The value “%1” %2.").arg(where, problem)};
}

// Built by recursion to the top: a key joins with '.', an index is put in brackets, as in
// "versions[2].build".
QString JSONField::path() const {
    if (!parent_)
        return {};
    QString parentPath = parent_->path();
    if (index_)
        return parentPath + QLatin1Char('[') + QString::number(*index_) + QLatin1Char(']');
    const QString key = QString::fromUtf8(key_.data(), static_cast<qsizetype>(key_.size()));
    return parentPath.isEmpty() ? key : parentPath + QLatin1Char('.') + key;
}

} // namespace tamber
