// RecordDecodingError.hpp - the error of reading a stored or transmitted JSON record.
#pragma once

#include <stdexcept>

namespace postlark {

/// A JSON value that does not form a valid record: a required key missing or null, a value of the
/// wrong type, a malformed UUID, or text that is not JSON at all.
class RecordDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace postlark
