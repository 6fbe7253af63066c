// MCPToolDefinition.hpp - one tool of the agent catalogue and its JSON form for tools/list.
#pragma once

#include "agent/JSONValue.hpp"
#include "agent/MCPToolRunner.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// One agent tool: its name, the runner's handler for it, title, description for agents, the JSON
/// Schema of its arguments and three behaviour hints. The catalogue `all` is built once, on first use
/// (thread-safe), and never changes afterwards, so definitions are read from any thread without locking.
/// Nothing here fails.
struct MCPToolDefinition {
    std::string name;
    /// Carries out a call of this tool; without one the tool answers like an unknown name.
    MCPToolRunner::Handler handler = nullptr;
    std::string title;
    std::string description;
    JSONValue inputSchema;
    bool readOnly = false;
    bool destructive = false;
    bool idempotent = false;

    /// The sender of send_message when the call names none (a reserved .test domain).
    static constexpr std::string_view defaultSender = "postlark@postlark.test";

    /// The seventeen tools in catalogue order.
    static const std::vector<MCPToolDefinition>& all();
    /// The first tool whose name equals `name` exactly, or nothing.
    static const MCPToolDefinition* named(std::string_view name);

    /// {"name", "title", "description", "inputSchema", "annotations"}; the annotations repeat the
    /// title, carry the three hints and "openWorldHint": false.
    JSONValue json() const;
};

} // namespace postlark
