// EmailChecksDTO.hpp - the checks record: a message's quality report as flat JSON.
#pragma once

#include "checks/EmailQualityReport.hpp"
#include "model/Date.hpp"
#include "model/UUID.hpp"
#include "text/JSONWriter.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// The checks record: one message's quality report with severities and categories as words, the
/// report's own ids dropped and the message id added. Only written, never read. The words and the
/// issue descriptions are views of fixed texts; every other field owns its text. A plain value;
/// nothing fails.
struct EmailChecksDTO {
    struct Check {
        std::string_view category;
        std::string_view severity;
        std::string title;
        std::string message;
        /// Left out of the JSON when absent; written (as "") when empty.
        std::optional<std::string> hint;

        nlohmann::json toJSON() const;
    };

    struct ResourceIssue {
        std::string resource;
        std::string_view description;
        std::string_view severity;

        nlohmann::json toJSON() const;
    };

    /// The message id, upper-case.
    std::string id;
    int score = 0;
    std::string_view severity;
    Date generatedAt;
    std::vector<Check> checks;
    std::vector<ResourceIssue> brokenLinks;
    std::vector<ResourceIssue> brokenImages;

    /// The record as a JSON value: keys as named here, `generatedAt` as ISO 8601 UTC text.
    nlohmann::json toJSON() const;
    /// The text of JSONWriter::dump(toJSON(), options), written without building the value: a
    /// report on hostile mail can hold millions of broken links.
    std::string encoded(JSONWriter::Options options) const;
};

/// The checks record of the message `id` from its report, entries in the report's order.
EmailChecksDTO makeEmailChecksDTO(const UUID& id, const EmailQualityReport& report);

} // namespace postlark
