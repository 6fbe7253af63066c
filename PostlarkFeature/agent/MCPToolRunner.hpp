// MCPToolRunner.hpp - what the agent tools are given: their context, the arrival bus, the API port.
#pragma once

#include "api/APIContext.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace postlark {

class MessageArrivalBus;

/// Runs the agent tools over the agent context (its own deletion counter and start time), the HTTP
/// API listener's arrival bus and a provider of the API's port (safe to call from any thread).
struct MCPToolRunner {
    std::shared_ptr<APIContext> context;
    std::shared_ptr<MessageArrivalBus> bus;
    std::function<std::int64_t()> apiPort;
};

} // namespace postlark
