// CorvaneJSON.cpp - the compatibility API's JSON answers: compact, sorted, HTML-safe or checks-style.
#include "compat/CorvaneJSON.hpp"

#include "compat/CorvaneRecords.hpp"
#include "text/JSONWriter.hpp"

#include <cmath>
#include <optional>
#include <utility>

namespace postlark {

namespace {

constexpr std::string_view encodeFailureText = "failed to encode response";

/// Integral doubles (the HTML-check shares) as integers, so 100.0 is written as 100; false for a
/// NaN or infinity, which JSON cannot carry and which must not turn into null.
bool normaliseNumbers(nlohmann::json& value) {
    if (value.is_structured()) {
        for (auto& element : value)
            if (!normaliseNumbers(element))
                return false;
        return true;
    }
    if (!value.is_number_float())
        return true;
    const double number = value.get<double>();
    if (!std::isfinite(number))
        return false;
    constexpr double exactIntegers = 9007199254740992.0; // 2^53
    if (number == std::trunc(number) && std::fabs(number) < exactIntegers)
        value = static_cast<std::int64_t>(number);
    return true;
}

/// The compact text of `value`, or nothing when it holds a number JSON cannot carry.
std::optional<std::string> encode(nlohmann::json& value, JSONWriter::Options options) {
    try {
        if (!normaliseNumbers(value))
            return std::nullopt;
        return JSONWriter::dump(value, options);
    } catch (...) {
        return std::nullopt;
    }
}

constexpr JSONWriter::Options htmlSafe{.escapeSlash = false, .escapeHTML = true};

APIResponse jsonBody(std::string body, int status) {
    return APIResponse{status, "application/json", std::move(body), {}};
}

} // namespace

APIResponse CorvaneJSON::response(nlohmann::json value) {
    auto body = encode(value, htmlSafe);
    if (!body)
        return APIResponse::text(encodeFailureText, 500);
    return jsonBody(std::move(*body), 200);
}

APIResponse CorvaneJSON::error(std::string_view message, int status) {
    std::optional<std::string> body;
    try {
        nlohmann::json value = CorvaneErrorResponse{std::string(message)}.toJSON();
        body = encode(value, htmlSafe);
    } catch (...) {
        body.reset();
    }
    return jsonBody(body ? std::move(*body) : std::string(R"({"Error":"error"})"), status);
}

APIResponse CorvaneJSON::checksResponse(nlohmann::json value) {
    auto body = encode(value, JSONWriter::Options{.escapeSlash = true, .escapeHTML = false});
    if (!body)
        return APIResponse::text(encodeFailureText, 500);
    return jsonBody(std::move(*body), 200);
}

} // namespace postlark
