// EmailQualityFactor.hpp - one entry of the quality checklist shown beside a report.
#pragma once

#include "model/UUID.hpp"

#include <string>

namespace postlark {

/// One entry of the fixed quality checklist (EmailQualityValidator::factors). `category` is a
/// category title kept as text. A plain immutable value.
struct EmailQualityFactor {
    UUID id;
    std::string category;
    std::string title;
    std::string details;
};

} // namespace postlark
