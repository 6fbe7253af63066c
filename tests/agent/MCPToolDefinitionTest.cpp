// MCPToolDefinitionTest.cpp - every tool of the catalogue in its JSON form, and the shared texts.
#include "agent/MCPToolDefinition.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace postlark {
namespace {

// One tool as the catalogue table gives it. Arguments are written "name:type" followed by
// " key=<JSON>" for each of minimum, maximum, default, enum, items and additionalProperties that
// the argument's schema has; a floating-point bound or default is marked "(number)".
struct ToolCase {
    // Tool name, used for the lookup through named and for the generated test name.
    std::string name;
    std::string title;
    bool readOnly;
    bool destructive;
    bool idempotent;
    // Expected "required" list, in order; an empty list means the schema must have no "required"
    // key at all.
    std::vector<std::string> required = {};
    // Kept as a set, so property order in the schema does not matter, but any extra or missing
    // argument fails.
    std::set<std::string> arguments = {};
};

void PrintTo(const ToolCase& row, std::ostream* os) {
    *os << row.name;
}

// Collects an object's keys as a set. The value must be an object, because asObject is
// dereferenced without a check.
std::set<std::string> keysOf(const JSONValue& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : *object.asObject())
        keys.insert(key);
    return keys;
}

// Appends the keys present in a fixed order, whatever order the schema has them in. For example,
// the schema for limit gives "limit:integer minimum=1 maximum=200 default=25", so the expected
// strings must list keys in that same order.
std::string describeArgument(const std::string& name, const JSONValue& schema) {
    std::string text = name + ":" + schema.member("type")->asString()->c_str();
    for (const char* key : {"minimum", "maximum", "default", "enum", "items", "additionalProperties"}) {
        const JSONValue* value = schema.member(key);
        if (!value)
            continue;
        text += std::string(" ") + key + "=" + value->encoded();
        if (value->kind() == JSONValue::Kind::number)
            text += "(number)";
    }
    return text;
}

// Each parameter pairs a row with its position, so the catalogue's order is checked as well as its
// contents.
class MCPToolCatalogue : public ::testing::TestWithParam<std::pair<std::size_t, ToolCase>> {};

TEST_P(MCPToolCatalogue, ListsTheToolInItsJSONForm) {
    const auto& [position, row] = GetParam();
    // Guards the indexing below, so a shorter catalogue fails cleanly instead of reading past the
    // end.
    ASSERT_LT(position, MCPToolDefinition::all().size());
    const auto& definition = MCPToolDefinition::all()[position];
    // named must return this very entry, so lookup by name and position in the catalogue agree.
    EXPECT_EQ(MCPToolDefinition::named(row.name), &definition);

    // Written and read back, as a client sees it in tools/list.
    auto tool = JSONValue::read(definition.json().encoded());
    ASSERT_TRUE(tool);
    // A tool carries exactly these five top-level keys and nothing more.
    EXPECT_EQ(keysOf(*tool),
              (std::set<std::string>{"annotations", "description", "inputSchema", "name", "title"}));
    EXPECT_EQ(tool->member("name")->encoded(), JSONValue(row.name).encoded());
    EXPECT_EQ(tool->member("title")->encoded(), JSONValue(row.title).encoded());
    EXPECT_FALSE(tool->member("description")->asString()->empty());
    // Compared as encoded text against an object built from the row, with openWorldHint false for
    // every tool and the title repeated.
    EXPECT_EQ(tool->member("annotations")->encoded(),
              JSONValue::object({
                                    {"title", row.title},
                                    {"readOnlyHint", row.readOnly},
                                    {"destructiveHint", row.destructive},
                                    {"idempotentHint", row.idempotent},
                                    {"openWorldHint", false},
                                })
                  .encoded());

    const JSONValue& schema = *tool->member("inputSchema");
    EXPECT_EQ(schema.member("type")->encoded(), R"("object")");
    EXPECT_EQ(schema.member("additionalProperties")->encoded(), "false");
    // Tools without required arguments must carry no "required" key at all, not an empty array.
    if (row.required.empty()) {
        EXPECT_EQ(keysOf(schema), (std::set<std::string>{"additionalProperties", "properties", "type"}));
    } else {
        ASSERT_NE(schema.member("required"), nullptr);
        // Compared as encoded arrays, so the order of required names matters.
        EXPECT_EQ(schema.member("required")->encoded(), JSONValue::strings(row.required).encoded());
    }

    std::set<std::string> arguments = {};
    // Every property needs a non-empty description and may use only the listed schema keys, so a
    // new key here means updating both this list and describeArgument.
    for (const auto& [name, argument] : *schema.member("properties")->asObject()) {
        SCOPED_TRACE(name);
        const JSONValue* description = argument.member("description");
        ASSERT_NE(description, nullptr);
        EXPECT_FALSE(description->asString()->empty());
        arguments.insert(describeArgument(name, argument));
        std::set<std::string> known{"type",    "description", "minimum", "maximum",
                                    "default", "enum",        "items",   "additionalProperties"};
        for (const auto& key : keysOf(argument))
            EXPECT_TRUE(known.contains(key)) << key;
    }
    EXPECT_EQ(arguments, row.arguments);
}

// Suffix shared by every string-array argument.
const std::string items = R"( items={"type":"string"})";
// The argument set of delete_messages; tagging adds the required tags array to it for the three
// tag tools.
const std::set<std::string> targeting{"ids:array" + items, "query:string", "all:boolean default=false"};
const std::set<std::string> tagging{"tags:array" + items, "ids:array" + items, "query:string",
                                    "all:boolean default=false"};

// Numbers the rows by table position, so this table must list tools in the same order as
// MCPToolDefinition::all().
std::vector<std::pair<std::size_t, ToolCase>> catalogueRows() {
    std::vector<ToolCase> rows{
        {.name = "list_messages",
         .title = "List captured messages",
         .readOnly = true,
         .destructive = false,
         .idempotent = true,
         .arguments = {"mailbox:string", "unread_only:boolean default=false",
                       "limit:integer minimum=1 maximum=200 default=25",
                       "start:integer minimum=0 default=0"}},
        {.name = "get_message",
         .title = "Read one message",
         .readOnly = false,
         .destructive = false,
         .idempotent = true,
         .required = {"id"},
         .arguments = {"id:string", "max_body_chars:integer minimum=1 maximum=200000 default=2000"}},
        {.name = "get_latest_message",
         .title = "Read the newest message",
         .readOnly = false,
         .destructive = false,
         .idempotent = true,
         .arguments = {"mailbox:string", "max_body_chars:integer minimum=1 maximum=200000 default=2000"}},
        {.name = "search_messages",
         .title = "Search captured messages",
         .readOnly = true,
         .destructive = false,
         .idempotent = true,
         .required = {"query"},
         .arguments = {"query:string", "limit:integer minimum=1 maximum=200 default=25",
                       "start:integer minimum=0 default=0"}},
        {.name = "get_raw_message",
         .title = "Read raw RFC822 source",
         .readOnly = true,
         .destructive = false,
         .idempotent = true,
         .required = {"id"},
         .arguments = {"id:string", "max_chars:integer minimum=1 maximum=200000 default=20000"}},
        {.name = "get_attachment",
         .title = "Read an attachment",
         .readOnly = true,
         .destructive = false,
         .idempotent = true,
         .required = {"id"},
         .arguments = {"id:string", "attachment:string",
                       R"(encoding:string default="auto" enum=["auto","text","base64"])",
                       "max_bytes:integer minimum=1 maximum=1048576 default=65536"}},
        {.name = "extract_links",
         .title = "Extract links from a message",
         .readOnly = true,
         .destructive = false,
         .idempotent = true,
         .arguments = {R"(id:string default="latest")", "contains:string",
                       "include_images:boolean default=false", "unique:boolean default=true"}},
        {.name = "wait_for_message",
         .title = "Wait for a message to arrive",
         .readOnly = true,
         .destructive = false,
         .idempotent = true,
         .arguments = {"query:string", "timeout_seconds:number minimum=0 maximum=300 default=30",
                       "include_existing:boolean default=true"}},
        {.name = "mark_read",
         .title = "Mark messages read or unread",
         .readOnly = false,
         .destructive = false,
         .idempotent = true,
         .arguments = {"ids:array" + items, "query:string", "all:boolean default=false",
                       "read:boolean default=true"}},
        {.name = "delete_messages",
         .title = "Delete messages",
         .readOnly = false,
         .destructive = true,
         .idempotent = false,
         .arguments = targeting},
        {.name = "send_message",
         .title = "Inject a test message",
         .readOnly = false,
         .destructive = false,
         .idempotent = false,
         .required = {"to"},
         .arguments = {"to:array" + items, R"(from:string default="postlark@postlark.test")",
                       "cc:array" + items, "subject:string", "text:string", "html:string",
                       R"(mailbox:string default="api")", "tags:array" + items,
                       R"(headers:object additionalProperties={"type":"string"})"}},
        {.name = "list_tags",
         .title = "List tags in use",
         .readOnly = true,
         .destructive = false,
         .idempotent = true},
        {.name = "set_tags",
         .title = "Replace tags on messages",
         .readOnly = false,
         .destructive = true,
         .idempotent = true,
         .required = {"tags"},
         .arguments = tagging},
        {.name = "add_tags",
         .title = "Add tags to messages",
         .readOnly = false,
         .destructive = false,
         .idempotent = true,
         .required = {"tags"},
         .arguments = tagging},
        {.name = "remove_tags",
         .title = "Remove tags from messages",
         .readOnly = false,
         .destructive = true,
         .idempotent = true,
         .required = {"tags"},
         .arguments = tagging},
        {.name = "check_message",
         .title = "Check message quality",
         .readOnly = true,
         .destructive = false,
         .idempotent = true,
         .arguments = {R"(id:string default="latest")",
                       R"(min_severity:string default="info" enum=["info","warning","error"])"}},
        {.name = "server_status",
         .title = "Postlark server status",
         .readOnly = true,
         .destructive = false,
         .idempotent = true},
    };
    std::vector<std::pair<std::size_t, ToolCase>> numbered;
    for (std::size_t i = 0; i < rows.size(); ++i)
        numbered.emplace_back(i, rows[i]);
    return numbered;
}

// Drops underscores from tool names for test names, so "list_messages" runs as "listmessages".
INSTANTIATE_TEST_SUITE_P(Rows, MCPToolCatalogue, ::testing::ValuesIn(catalogueRows()), [](const auto& info) {
    std::string name;
    for (char c : info.param.second.name)
        if (c != '_')
            name += c;
    return name;
});

// Besides the count, lookup by name is case-sensitive and an empty name finds nothing.
TEST(MCPToolDefinitionTest, CatalogueHoldsSeventeenDistinctNames) {
    std::set<std::string> names;
    for (const auto& definition : MCPToolDefinition::all())
        names.insert(definition.name);
    EXPECT_EQ(MCPToolDefinition::all().size(), 17u);
    EXPECT_EQ(names.size(), 17u);
    EXPECT_EQ(MCPToolDefinition::named("List_Messages"), nullptr);
    EXPECT_EQ(MCPToolDefinition::named(""), nullptr);
}

// Shared filter text, compared byte for byte. Any change to its wording, spacing or escaped byte
// sequences must be made in the definitions as well.
const std::string filterSyntax =
    "Filter syntax (compatible with Corvane's): space-separated terms, ALL of which must match. Wrap a value "
    "containing spaces in double quotes. Prefix a term with ! to negate it.\n"
    "  to:VALUE, from:VALUE, cc:VALUE, bcc:VALUE, reply-to:VALUE, addressed:VALUE \xE2\x80\x94 substring "
    "match on "
    "that address header (\"addressed\" checks all five)\n"
    "  subject:VALUE \xE2\x80\x94 substring match on the subject\n"
    "  message-id:VALUE \xE2\x80\x94 substring match on the Message-ID header\n"
    "  mailbox:NAME \xE2\x80\x94 exact Postlark folder name. Postlark files each message under the SMTP "
    "username "
    "its sender authenticated as, so the folder is usually the app or test suite that sent it.\n"
    "  tag:NAME \xE2\x80\x94 exact tag, matched whole and case-insensitively, so tag:order-flow finds a "
    "message "
    "tagged order-flow but tag:order does not. Tags are labels you attach with set_tags and are unrelated to "
    "the "
    "folder \xE2\x80\x94 use mailbox: for that. Quote a tag containing spaces: tag:\"needs review\".\n"
    "  is:read, is:unread \xE2\x80\x94 read state\n"
    "  is:tagged \xE2\x80\x94 has at least one tag\n"
    "  has:attachment, has:inline \xE2\x80\x94 parts\n"
    "  larger:2M, smaller:500K \xE2\x80\x94 message size, with K/KB and M/MB suffixes\n"
    "  before:2024-12-25, after:2024-12-01 \xE2\x80\x94 received date (YYYY-MM-DD)\n"
    "  in:trash \xE2\x80\x94 also search deleted messages, which every other query leaves out\n"
    "Any term that is not one of the above is matched as free text against the whole message \xE2\x80\x94 "
    "its "
    "addresses, subject, bodies, attachment filenames and tags. An empty query matches every message.\n"
    "Example: from:orders@shop.test subject:\"your order has shipped\" is:unread";
// Paragraph the three tag tools carry before their rules and filter text.
const std::string targetingText =
    "Target messages by id, by filter query, or pass all: true for every message. One of the three must be "
    "given; "
    "a call naming none of them is refused rather than treated as \"every message\".";
// Paragraph that set_tags and add_tags carry; remove_tags must not contain it anywhere.
const std::string tagRules =
    "Tags are normalized when stored: trimmed, de-duplicated case-insensitively, sorted, cut at 100 "
    "characters, and "
    "every character outside letters, digits, space, dot, underscore, hyphen and @ replaced with a space "
    "\xE2\x80\x94 so \"orders/eu\" is stored as the tag \"orders eu\". The response reports the spellings "
    "that were "
    "actually stored.";
// Shared description of the "id" argument; two tools append a sentence about the default after it.
const std::string messageID =
    "Message id: the UUID from list_messages, search_messages or wait_for_message, or "
    "the literal \"latest\" for the most recently received message.";

// Follows the schema down to one argument's description. The tool and the argument must both
// exist, as every step is dereferenced.
std::string argumentDescription(const std::string& tool, const std::string& argument) {
    return *MCPToolDefinition::named(tool)
                ->inputSchema.member("properties")
                ->member(argument)
                ->member("description")
                ->asString();
}

std::string descriptionOf(const std::string& tool) {
    return MCPToolDefinition::named(tool)->description;
}

// Checks the size first, so the compare offset never goes below zero. For example, "ab" never ends
// with "abc".
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(MCPToolDefinitionTest, SharedTextsAreWrittenExactlyWhereTheyBelong) {
    for (const auto& tool : {"get_message", "get_raw_message", "get_attachment"})
        EXPECT_EQ(argumentDescription(tool, "id"), messageID) << tool;
    for (const auto& tool : {"extract_links", "check_message"})
        EXPECT_EQ(argumentDescription(tool, "id"), messageID + " Defaults to \"latest\".") << tool;
    EXPECT_EQ(argumentDescription("send_message", "from"),
              "Sender address. Defaults to postlark@postlark.test.");

    // These six tools end with the filter syntax after one blank line.
    for (const auto& tool :
         {"wait_for_message", "mark_read", "delete_messages", "set_tags", "add_tags", "remove_tags"})
        EXPECT_TRUE(endsWith(descriptionOf(tool), "\n\n" + filterSyntax)) << tool;
    // The paragraphs must come in this order, each separated by one blank line, right up to the
    // end.
    for (const auto& tool : {"set_tags", "add_tags"})
        EXPECT_TRUE(
            endsWith(descriptionOf(tool), "\n\n" + targetingText + "\n\n" + tagRules + "\n\n" + filterSyntax))
            << tool;
    EXPECT_TRUE(endsWith(descriptionOf("remove_tags"), "\n\n" + targetingText + "\n\n" + filterSyntax));
    EXPECT_EQ(descriptionOf("remove_tags").find(tagRules), std::string::npos);

    // search_messages is the intro paragraph, then the filter syntax, then exactly one closing
    // paragraph.
    auto search = descriptionOf("search_messages");
    const std::string searchIntro =
        "Finds captured messages matching a filter query and returns their summaries, "
        "newest first, along with how many matched in total.\n\n";
    ASSERT_EQ(search.compare(0, searchIntro.size(), searchIntro), 0);
    // Index where the blank line after the filter syntax must start.
    auto afterFilter = searchIntro.size() + filterSyntax.size();
    EXPECT_EQ(search.substr(searchIntro.size(), filterSyntax.size()), filterSyntax);
    EXPECT_EQ(search.compare(afterFilter, 2, "\n\n"), 0);
    // No newline may follow, so the closing paragraph is a single block running to the end.
    EXPECT_EQ(search.find('\n', afterFilter + 2), std::string::npos) << "one closing paragraph";

    // No description may end with a newline or hold more than one blank line between paragraphs.
    for (const auto& definition : MCPToolDefinition::all()) {
        SCOPED_TRACE(definition.name);
        EXPECT_FALSE(endsWith(definition.description, "\n"));
        EXPECT_EQ(definition.description.find("\n\n\n"), std::string::npos);
    }
}

TEST(MCPToolDefinitionTest, DescriptionsOpenWithTheirFirstSentence) {
    const std::vector<std::pair<std::string, std::string>> openings{
        {"list_messages", "Lists the messages Postlark has captured, newest first."},
        {"get_message",
         "Returns one message in full: addresses (both the envelope and the header values), subject, "
         "received date, Message-ID, attachment metadata, and the plain-text and HTML bodies."},
        {"get_latest_message",
         "Returns the most recently received message in the same format as get_message, "
         "without needing an id first."},
        {"search_messages",
         "Finds captured messages matching a filter query and returns their summaries, newest "
         "first, along with how many matched in total."},
        {"get_raw_message",
         "Returns the original RFC822 source of a message exactly as it was received \xE2\x80\x94 "
         "every header in order, MIME structure, transfer encodings and all."},
        {"get_attachment", "Returns the content of one attachment on a message."},
        {"extract_links",
         "Returns every http/https URL in a message as a list, with the anchor text where there was "
         "one and which body it came from."},
        {"wait_for_message",
         "Blocks until a message matching the query is in the mailbox, then returns its summary "
         "\xE2\x80\x94 or returns cleanly after timeout_seconds if none arrived."},
        {"mark_read", "Sets the read flag on messages, and returns how many changed."},
        {"delete_messages", "Permanently deletes messages and returns how many were removed."},
        {"send_message",
         "Composes a message and stores it as though it had been received over SMTP, then returns "
         "its summary."},
        {"list_tags", "Lists every tag currently on a captured message, with how many messages carry each."},
        {"set_tags", "Replaces the tags on messages with the list given, and returns how many changed."},
        {"add_tags",
         "Adds tags to messages, leaving any they already carry alone, and returns how many changed."},
        {"remove_tags",
         "Removes tags from messages, leaving their other tags alone, and returns how many changed."},
        {"check_message",
         "Runs Postlark's email quality checks over a captured message and returns a 0-100 score "
         "with the individual findings: rendering and client compatibility, HTML structure, content "
         "and accessibility, deliverability headers, and link and image problems."},
        {"server_status",
         "Reports how Postlark is running: whether the SMTP capture server is listening and on "
         "which port, the HTTP API port, the app version, where the mail store lives on disk, how "
         "many messages and unread messages it holds, and the mailbox folders present with their "
         "counts."},
    };
    // The character after the opening must be a space, a newline or the end of the text. A
    // description that merely starts with the same letters as the opening sentence therefore
    // fails.
    for (const auto& [tool, opening] : openings) {
        SCOPED_TRACE(tool);
        auto description = descriptionOf(tool);
        EXPECT_EQ(description.substr(0, opening.size()), opening);
        EXPECT_TRUE(description.size() == opening.size() || description[opening.size()] == ' ' ||
                    description[opening.size()] == '\n');
    }
}

} // namespace
} // namespace postlark
