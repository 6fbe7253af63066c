// CorvaneJSON.hpp - the compatibility API's JSON answers: compact, sorted, HTML-safe or checks-style.
#pragma once

#include "api/APIResponse.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace postlark {

/// Writes the compatibility routes' JSON bodies as responses. Pure functions; safe from any thread.
struct CorvaneJSON {
    /// 200 "application/json": `value` compact with sorted keys, "/" as is, and "&", "<", ">" as
    /// \u0026, \u003c, \u003e. Integral doubles are written without a fraction; a NaN or infinity
    /// gives 500 "failed to encode response".
    static APIResponse response(nlohmann::json value);
    /// {"Error": message} written as `response` does, with the caller's status; {"Error":"error"}
    /// when that cannot be written.
    static APIResponse error(std::string_view message, int status);
    /// As `response`, but "/" is written as "\/" and "&", "<", ">" are left as they are.
    static APIResponse checksResponse(nlohmann::json value);
};

} // namespace postlark
