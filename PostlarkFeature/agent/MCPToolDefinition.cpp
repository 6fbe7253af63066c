// MCPToolDefinition.cpp - one tool of the agent catalogue and its JSON form for tools/list.
#include "agent/MCPToolDefinition.hpp"

namespace postlark {

const MCPToolDefinition* MCPToolDefinition::named(std::string_view name) {
    // A linear scan over the catalogue, comparing exact, case-sensitive text. The first match
    // wins.
    for (const auto& definition : all())
        if (definition.name == name)
            return &definition;
    return nullptr;
}

JSONValue MCPToolDefinition::json() const {
    // Built anew on every call from the definition's fields. "openWorldHint" is false for every
    // tool, and the title appears both at the top level and inside the annotations.
    return JSONValue::object({
        {"name", name},
        {"title", title},
        {"description", description},
        {"inputSchema", inputSchema},
        {"annotations", JSONValue::object({
                            {"title", title},
                            {"readOnlyHint", readOnly},
                            {"destructiveHint", destructive},
                            {"idempotentHint", idempotent},
                            {"openWorldHint", false},
                        })},
    });
}

} // namespace postlark
