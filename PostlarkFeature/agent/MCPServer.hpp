// MCPServer.hpp - the agent protocol server: tool runner, sessions and the version it reports.
#pragma once

#include "agent/MCPSessionStore.hpp"
#include "agent/MCPToolRunner.hpp"

#include <memory>
#include <string>

namespace postlark {

/// The Model Context Protocol server of one HTTP API run.
struct MCPServer {
    MCPToolRunner runner;
    std::shared_ptr<MCPSessionStore> sessions;
    std::string serverVersion;
};

} // namespace postlark
