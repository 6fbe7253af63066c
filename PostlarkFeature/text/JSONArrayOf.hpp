// JSONArrayOf.hpp - a list of records as one JSON array.
#pragma once

#include <nlohmann/json.hpp>

#include <vector>

namespace postlark {

/// Each record's `toJSON()` in list order; an empty list gives [] (a default json would be null).
/// Pure.
template <typename Record> nlohmann::json arrayOf(const std::vector<Record>& records) {
    nlohmann::json array = nlohmann::json::array();
    for (const Record& record : records)
        array.push_back(record.toJSON());
    return array;
}

} // namespace postlark
