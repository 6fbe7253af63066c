// FakeLauncherBadge.hpp - a launcher badge for tests that records every value set.
#pragma once

#include "platform/LauncherBadge.hpp"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace postlark::testing {

/// Records each call in order: a count or a label.
class FakeLauncherBadge final : public LauncherBadge {
public:
    using Call = std::variant<std::int64_t, std::string>;

    void setCount(std::int64_t count) override { calls.emplace_back(count); }
    void setLabel(const std::string& label) override { calls.emplace_back(label); }

    std::vector<Call> calls;
};

} // namespace postlark::testing
