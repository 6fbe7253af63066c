// DecodeResult.hpp - a decoded document or the sentence that says why it did not decode.
#pragma once

#include <QString>

#include <optional>

namespace tamber {

/// The outcome of decoding one document: `value` when it decoded, else `error`, one readable
/// sentence for the user. Plain value; crosses threads freely.
template <class T> struct DecodeResult {
    std::optional<T> value;
    QString error;

    bool ok() const { return value.has_value(); }
};

} // namespace tamber
