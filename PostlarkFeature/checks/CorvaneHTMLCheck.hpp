// CorvaneHTMLCheck.hpp - the HTML-check record, filled from the quality report.
#pragma once

#include "checks/EmailQualityReport.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// The compatibility API's HTML-check record. There is no per-client support data, so it is filled
/// from the quality report: one warning per finding, totals from the score, the error and warning
/// counts, the start tags of the body and the checklist size. Only written, never read; every key
/// is always written. A plain value; nothing fails.
struct CorvaneHTMLCheck {
    /// Declared for the record's shape; never filled.
    struct Result {
        std::string family;
        std::string name;
        std::string noteNumber;
        std::string platform;
        std::string support;
        std::string version;

        nlohmann::json toJSON() const;
    };

    struct Score {
        std::int64_t found = 0;
        double partial = 0;
        double supported = 0;
        double unsupported = 0;

        nlohmann::json toJSON() const;
    };

    struct Warning {
        std::string category;
        std::string description;
        std::string keywords;
        std::map<std::string, std::string> notesByNumber;
        std::vector<Result> results;
        Score score;
        std::string slug;
        std::vector<std::string> tags;
        std::string title;
        std::string url;

        nlohmann::json toJSON() const;
    };

    struct Total {
        std::int64_t nodes = 0;
        double partial = 0;
        double supported = 0;
        std::int64_t tests = 0;
        double unsupported = 0;

        nlohmann::json toJSON() const;
    };

    std::map<std::string, std::vector<std::string>> platforms;
    Total total;
    std::vector<Warning> warnings;

    /// The record as a JSON value with the capitalised keys; integral shares as JSON integers, so
    /// that 100 is not written as 100.0.
    nlohmann::json toJSON() const;
};

/// The record for `report` and the message's HTML body (untrimmed, for counting start tags).
CorvaneHTMLCheck makeHTMLCheck(const EmailQualityReport& report, std::string_view html);

/// Lower-cased `text` with every user-perceived character that is not a letter or number replaced
/// by "-", runs of "-" collapsed and none at either end.
std::string slugify(std::string_view text);

} // namespace postlark
