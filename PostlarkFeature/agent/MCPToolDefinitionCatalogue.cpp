// MCPToolDefinitionCatalogue.cpp - the seventeen agent tools: texts, argument schemas, hints and handlers.
#include "agent/MCPToolDefinition.hpp"

#include "text/TextEditing.hpp"

#include <optional>
#include <utility>

namespace postlark {

namespace {

/// One argument of a tool's input schema.
struct Argument {
    std::string name;
    std::string type;
    std::string description;
    // The bounds are written into the schema only when they are set. For example, "start" has a
    // minimum of 0 but no maximum.
    std::optional<std::int64_t> minimum = std::nullopt;
    std::optional<std::int64_t> maximum = std::nullopt;
    // This value is only advertised, as the schema's "default". Nothing in the schema itself
    // applies it to a call that leaves the argument out.
    std::optional<JSONValue> defaultValue = std::nullopt;
    // When not empty, these become the schema's "enum", as with get_attachment's encoding and
    // check_message's min_severity.
    std::vector<std::string> choices = {};
    /// For an object argument: the schema of every member value.
    std::optional<JSONValue> memberSchema = std::nullopt;
};

// Turns one Argument into a JSON Schema object. It always writes "type" and "description", and
// adds each optional keyword only when its field is set.
JSONValue argumentSchema(const Argument& argument) {
    JSONValue::Object schema;
    schema.emplace("type", argument.type);
    schema.emplace("description", argument.description);
    if (argument.minimum)
        schema.emplace("minimum", *argument.minimum);
    if (argument.maximum)
        schema.emplace("maximum", *argument.maximum);
    if (argument.defaultValue)
        schema.emplace("default", *argument.defaultValue);
    if (!argument.choices.empty())
        schema.emplace("enum", JSONValue::strings(argument.choices));
    // Every array argument is declared as an array of strings. That covers "ids", "tags", "to" and
    // "cc".
    if (argument.type == "array")
        schema.emplace("items", JSONValue::object({{"type", "string"}}));
    // Used only by send_message's "headers", where it tells clients that each extra header value
    // must be a string.
    if (argument.memberSchema)
        schema.emplace("additionalProperties", *argument.memberSchema);
    return JSONValue(std::move(schema));
}

/// {"type": "object", "properties": ..., "required": ... (only when some are), "additionalProperties":
/// false}.
JSONValue inputSchema(const std::vector<Argument>& arguments, const std::vector<std::string>& required = {}) {
    // Keys the properties by argument name. A second argument with the same name would not add a
    // second property.
    JSONValue::Object properties;
    for (const auto& argument : arguments)
        properties.emplace(argument.name, argumentSchema(argument));
    JSONValue::Object schema;
    schema.emplace("type", "object");
    schema.emplace("properties", std::move(properties));
    // "required" is written only for tools that name at least one required argument. For example,
    // list_messages and server_status have no "required" key at all.
    if (!required.empty())
        schema.emplace("required", JSONValue::strings(required));
    // This tells schema-checking clients that no argument names other than the listed properties
    // are accepted. An empty argument list therefore means the tool takes no arguments.
    schema.emplace("additionalProperties", false);
    return JSONValue(std::move(schema));
}

/// Paragraphs joined by one blank line.
std::string paragraphs(std::initializer_list<std::string_view> parts) {
    // Joins the texts with a blank line between them, so a shared block such as filterSyntaxText
    // becomes its own paragraph in a description.
    return TextEditing::joined(std::vector<std::string>(parts.begin(), parts.end()), "\n\n");
}

// The description of each "id" argument that has no default: get_message, get_raw_message and
// get_attachment.
constexpr std::string_view messageIDText =
    "Message id: the UUID from list_messages, search_messages or wait_for_message, or the literal \"latest\" "
    "for the most recently received message.";

// Builds the same text with " Defaults to \"latest\"." added. It is used by extract_links and
// check_message, whose id schemas also carry "latest" as the default.
std::string messageIDWithDefaultText() {
    return std::string(messageIDText) + " Defaults to \"latest\".";
}

// Added as a paragraph to the set_tags, add_tags and remove_tags descriptions, because their
// schemas require only "tags".
constexpr std::string_view targetingText =
    "Target messages by id, by filter query, or pass all: true for every message. One of the three must be "
    "given; a call naming none of them is refused rather than treated as \"every message\".";

// Added to set_tags and add_tags only. remove_tags leaves it out, since it stores nothing.
constexpr std::string_view tagRulesText =
    "Tags are normalized when stored: trimmed, de-duplicated case-insensitively, sorted, cut at 100 "
    "characters, and every character outside letters, digits, space, dot, underscore, hyphen and @ replaced "
    "with a space \u2014 so \"orders/eu\" is stored as the tag \"orders eu\". The response reports the "
    "spellings that were actually stored.";

// Added as a paragraph to seven descriptions: search_messages, wait_for_message, mark_read,
// delete_messages, set_tags, add_tags and remove_tags. Changing it changes what all seven tell
// agents.
constexpr std::string_view filterSyntaxText =
    "Filter syntax (compatible with Corvane's): space-separated terms, ALL of which must match. Wrap a value "
    "containing spaces in double quotes. Prefix a term with ! to negate it.\n"
    "  to:VALUE, from:VALUE, cc:VALUE, bcc:VALUE, reply-to:VALUE, addressed:VALUE \u2014 substring match on "
    "that address header (\"addressed\" checks all five)\n"
    "  subject:VALUE \u2014 substring match on the subject\n"
    "  message-id:VALUE \u2014 substring match on the Message-ID header\n"
    "  mailbox:NAME \u2014 exact Postlark folder name. Postlark files each message under the SMTP username "
    "its sender authenticated as, so the folder is usually the app or test suite that sent it.\n"
    "  tag:NAME \u2014 exact tag, matched whole and case-insensitively, so tag:order-flow finds a message "
    "tagged order-flow but tag:order does not. Tags are labels you attach with set_tags and are unrelated to "
    "the folder \u2014 use mailbox: for that. Quote a tag containing spaces: tag:\"needs review\".\n"
    "  is:read, is:unread \u2014 read state\n"
    "  is:tagged \u2014 has at least one tag\n"
    "  has:attachment, has:inline \u2014 parts\n"
    "  larger:2M, smaller:500K \u2014 message size, with K/KB and M/MB suffixes\n"
    "  before:2024-12-25, after:2024-12-01 \u2014 received date (YYYY-MM-DD)\n"
    "  in:trash \u2014 also search deleted messages, which every other query leaves out\n"
    "Any term that is not one of the above is matched as free text against the whole message \u2014 its "
    "addresses, subject, bodies, attachment filenames and tags. An empty query matches every message.\n"
    "Example: from:orders@shop.test subject:\"your order has shipped\" is:unread";

// A local name for the shared constant. send_message's description and its schema default both
// read it, so they always show the same address.
constexpr std::string_view defaultSender = MCPToolDefinition::defaultSender;

/// The three arguments that pick the messages a bulk tool works on.
std::vector<Argument> targetArguments(std::string_view idsText, std::string_view queryText,
                                      std::string_view allText) {
    // None of the three arguments is listed as required, because this schema cannot say "one of
    // the three". That rule appears only in the description texts. "all" advertises false as its
    // default.
    return {
        {"ids", "array", std::string(idsText)},
        {"query", "string", std::string(queryText)},
        {.name = "all",
         .type = "boolean",
         .description = std::string(allText),
         .defaultValue = JSONValue(false)},
    };
}

/// A tag tool: the "tags" argument first, then the targeting arguments.
std::vector<Argument> tagArguments(std::string_view tagsText, std::string_view verb,
                                   std::string_view idsText) {
    // "tags" comes first and the targeting arguments follow. The verb begins both targeting
    // descriptions, so "Untag" gives "Untag every message matching this filter query instead of
    // naming ids."
    std::vector<Argument> arguments{{"tags", "array", std::string(tagsText)}};
    auto targets = targetArguments(
        idsText, std::string(verb) + " every message matching this filter query instead of naming ids.",
        std::string(verb) +
            " every message in the store. Required, and must be true, when neither ids nor query is given.");
    arguments.insert(arguments.end(), targets.begin(), targets.end());
    return arguments;
}

// Tools are pushed in the order that tools/list reports them, seventeen in all. Each entry sets
// three hints: readOnly for tools that change nothing, destructive for tools that remove or
// overwrite data, and idempotent for tools where repeating a call changes nothing further.
std::vector<MCPToolDefinition> makeCatalogue() {
    // A shared empty list. list_tags and server_status build their schemas from it, which gives an
    // empty "properties" object and additionalProperties false.
    const std::vector<Argument> noArguments;
    std::vector<MCPToolDefinition> tools;

    // A pure read, so it is readOnly and idempotent. It requires no arguments: limit is 1 to 200
    // with a default of 25, and start has a minimum of 0 and no maximum.
    tools.push_back({
        .name = "list_messages",
        .handler = &MCPToolRunner::listMessages,
        .title = "List captured messages",
        .description = paragraphs({
            "Lists the messages Postlark has captured, newest first. Each message comes back as a compact "
            "summary (id, mailbox, from, to, subject, ISO-8601 received date, read state, size, attachment "
            "filenames and a short body preview), together with the total number available and the names of "
            "every mailbox in the store. Bodies are not included; get_message with an id gives them.",
            "Use this to see what is in the mailbox. When you know what you are looking for, search_messages "
            "is cheaper; when the message has not arrived yet, wait_for_message is what you want instead of "
            "listing in a loop.",
            "Deleted messages are never included.",
        }),
        .inputSchema = inputSchema({
            {"mailbox", "string",
             "Only list messages in this Postlark folder. Folders are named after the SMTP username the "
             "sender authenticated as. Omit for every mailbox."},
            {.name = "unread_only",
             .type = "boolean",
             .description = "Only list messages that have not been read yet. Defaults to false. Note that "
                            "get_message marks a message read.",
             .defaultValue = JSONValue(false)},
            {.name = "limit",
             .type = "integer",
             .description = "How many messages to return. Defaults to 25, maximum 200.",
             .minimum = 1,
             .maximum = 200,
             .defaultValue = JSONValue(25)},
            {.name = "start",
             .type = "integer",
             .description = "How many messages to skip, for paging through a long list. Defaults to 0.",
             .minimum = 0,
             .defaultValue = JSONValue(0)},
        }),
        .readOnly = true,
        .destructive = false,
        .idempotent = true,
    });

    // Marked as not readOnly, because reading marks the message read. It is still idempotent,
    // since a second call leaves the same state. Only "id" is required, and max_body_chars is 1 to
    // 200000 with a default of 2000, so a client that follows the schema never asks for the uncut
    // body that a budget of zero or less would give.
    tools.push_back({
        .name = "get_message",
        .handler = &MCPToolRunner::getMessage,
        .title = "Read one message",
        .description = paragraphs({
            "Returns one message in full: addresses (both the envelope and the header values), subject, "
            "received date, Message-ID, attachment metadata, and the plain-text and HTML bodies.",
            "Bodies are truncated to max_body_chars. A truncated body arrives as an object with "
            "\"truncated\": true and the character counts, so you always know when you are looking at part "
            "of a body; for the rest, call again with a larger max_body_chars, or use get_raw_message.",
            "When you only need the message's URLs, extract_links is far cheaper than reading an HTML body "
            "and picking through it.",
            "Reading a message marks it read, which is what makes is:unread filters meaningful across calls.",
        }),
        .inputSchema = inputSchema(
            {
                {"id", "string", std::string(messageIDText)},
                {.name = "max_body_chars",
                 .type = "integer",
                 .description = "Character budget for each body. Defaults to 2000, maximum 200000. Set it "
                                "high only when you actually need the whole body.",
                 .minimum = 1,
                 .maximum = 200000,
                 .defaultValue = JSONValue(2000)},
            },
            {"id"}),
        .readOnly = false,
        .destructive = false,
        .idempotent = true,
    });

    // Has the same hints as get_message, because it also reads a message in full. It requires no
    // arguments: without "mailbox" it considers the newest message anywhere.
    tools.push_back({
        .name = "get_latest_message",
        .handler = &MCPToolRunner::getLatestMessage,
        .title = "Read the newest message",
        .description = paragraphs({
            "Returns the most recently received message in the same format as get_message, without needing "
            "an id first. It can be restricted to one mailbox.",
            "Use it right after triggering an action known to send exactly one email. When the message might "
            "not have arrived yet, use wait_for_message instead: this tool returns whatever is newest at "
            "that moment, which may be a message from an earlier run.",
        }),
        .inputSchema = inputSchema({
            {"mailbox", "string",
             "Only consider messages in this Postlark folder. Omit for the newest message anywhere."},
            {.name = "max_body_chars",
             .type = "integer",
             .description = "Character budget for each body. Defaults to 2000, maximum 200000.",
             .minimum = 1,
             .maximum = 200000,
             .defaultValue = JSONValue(2000)},
        }),
        .readOnly = false,
        .destructive = false,
        .idempotent = true,
    });

    // "query" is required but may be an empty string, which matches every message. Paging uses the
    // same bounds as list_messages.
    tools.push_back({
        .name = "search_messages",
        .handler = &MCPToolRunner::searchMessages,
        .title = "Search captured messages",
        .description = paragraphs({
            "Finds captured messages matching a filter query and returns their summaries, newest first, "
            "along with how many matched in total.",
            filterSyntaxText,
            "This is the tool to reach for when you know something about the message you want. To wait for "
            "one that has not been sent yet, pass the same query to wait_for_message.",
        }),
        .inputSchema = inputSchema(
            {
                {"query", "string", "The filter query. An empty string matches every message."},
                {.name = "limit",
                 .type = "integer",
                 .description = "How many matches to return. Defaults to 25, maximum 200.",
                 .minimum = 1,
                 .maximum = 200,
                 .defaultValue = JSONValue(25)},
                {.name = "start",
                 .type = "integer",
                 .description = "How many matches to skip, for paging. Defaults to 0.",
                 .minimum = 0,
                 .defaultValue = JSONValue(0)},
            },
            {"query"}),
        .readOnly = true,
        .destructive = false,
        .idempotent = true,
    });

    // A read-only tool whose only budget is max_chars, from 1 to 200000 with a default of 20000.
    // That default is ten times get_message's body default.
    tools.push_back({
        .name = "get_raw_message",
        .handler = &MCPToolRunner::getRawMessage,
        .title = "Read raw RFC822 source",
        .description = paragraphs({
            "Returns the original RFC822 source of a message exactly as it was received \u2014 every header "
            "in order, MIME structure, transfer encodings and all.",
            "Use it when the parsed view is not enough: checking a custom header, a List-Unsubscribe, a DKIM "
            "signature, the MIME structure itself, or why a body did not decode the way you expected. For "
            "reading content, get_message is far smaller.",
            "The source is truncated to max_chars, and the response says so when it was.",
        }),
        .inputSchema = inputSchema(
            {
                {"id", "string", std::string(messageIDText)},
                {.name = "max_chars",
                 .type = "integer",
                 .description = "Character budget for the source. Defaults to 20000, maximum 200000.",
                 .minimum = 1,
                 .maximum = 200000,
                 .defaultValue = JSONValue(20000)},
            },
            {"id"}),
        .readOnly = true,
        .destructive = false,
        .idempotent = true,
    });

    // Requires only "id"; leaving out "attachment" lists the attachments instead of reading one.
    // "encoding" is limited to the three listed choices, and max_bytes runs from 1 to 1048576 with
    // a default of 65536.
    tools.push_back({
        .name = "get_attachment",
        .handler = &MCPToolRunner::getAttachment,
        .title = "Read an attachment",
        .description = paragraphs({
            "Returns the content of one attachment on a message. Identify the attachment by filename or by "
            "the part_id that get_message reports; leave the identifier out entirely to list what the "
            "message has.",
            "Text-ish attachments (text/*, JSON, XML, CSV, SVG) come back decoded as text and truncated to "
            "max_bytes. Anything else comes back base64-encoded, so ask for a non-text attachment only when "
            "you are going to decode it: a PDF costs its whole size in context.",
        }),
        .inputSchema = inputSchema(
            {
                {"id", "string", std::string(messageIDText)},
                {"attachment", "string",
                 "Filename or part_id of the attachment. Omit to list the message's attachments instead of "
                 "reading one."},
                {.name = "encoding",
                 .type = "string",
                 .description = "\"auto\" (default) returns text for text-ish types and base64 otherwise; "
                                "\"text\" forces UTF-8 decoding; \"base64\" forces base64.",
                 .defaultValue = JSONValue("auto"),
                 .choices = {"auto", "text", "base64"}},
                {.name = "max_bytes",
                 .type = "integer",
                 .description = "Byte budget for the content. Defaults to 65536, maximum 1048576.",
                 .minimum = 1,
                 .maximum = 1048576,
                 .defaultValue = JSONValue(65536)},
            },
            {"id"}),
        .readOnly = true,
        .destructive = false,
        .idempotent = true,
    });

    // The only argument with a default id is "id", which defaults to "latest", so a call with no
    // arguments at all reads the newest message. "unique" defaults to true and "include_images" to
    // false.
    tools.push_back({
        .name = "extract_links",
        .handler = &MCPToolRunner::extractLinks,
        .title = "Extract links from a message",
        .description = paragraphs({
            "Returns every http/https URL in a message as a list, with the anchor text where there was one "
            "and which body it came from. HTML entities are already decoded, so a link with &amp; in its "
            "query string comes back ready to follow.",
            "This is usually what you want after an email arrives: confirming a password reset, an email "
            "verification or a magic-link sign-in means taking the URL out of the message and requesting it. "
            "Use this rather than reading the HTML body and pattern-matching it.",
            "Pass \"contains\" to narrow a template full of footer and unsubscribe links down to the one "
            "action link you want.",
        }),
        .inputSchema = inputSchema({
            {.name = "id",
             .type = "string",
             .description = messageIDWithDefaultText(),
             .defaultValue = JSONValue("latest")},
            {"contains", "string",
             "Only return links whose URL or anchor text contains this substring, case-insensitively. For "
             "example \"reset\" or \"/verify\"."},
            {.name = "include_images",
             .type = "boolean",
             .description = "Also return <img src> targets. Defaults to false, since those are noise for a "
                            "click-through check.",
             .defaultValue = JSONValue(false)},
            {.name = "unique",
             .type = "boolean",
             .description = "Collapse repeated URLs, keeping the first occurrence. Defaults to true; mail "
                            "templates link the same button from both an image and its caption.",
             .defaultValue = JSONValue(true)},
        }),
        .readOnly = true,
        .destructive = false,
        .idempotent = true,
    });

    // The timeout is typed "number", not "integer", so fractional seconds are allowed. It runs
    // from 0 to 300 with a default of 30, and "include_existing" defaults to true.
    tools.push_back({
        .name = "wait_for_message",
        .handler = &MCPToolRunner::waitForMessage,
        .title = "Wait for a message to arrive",
        .description = paragraphs({
            "Blocks until a message matching the query is in the mailbox, then returns its summary \u2014 or "
            "returns cleanly after timeout_seconds if none arrived.",
            "Use it instead of sleeping and re-listing: trigger the action that sends the email, then call "
            "this. It returns within milliseconds of the message landing, so verifying a password reset or a "
            "signup confirmation is one call rather than a poll loop with guessed sleeps.",
            "A matching message already in the mailbox counts as a match and returns at once, because the "
            "mail usually beats the call. Setting include_existing to false ignores everything present when "
            "the call starts and waits strictly for the next arrival; that is worth doing when a previous "
            "test run left a matching message behind.",
            "Timing out is not an error: the result is {\"matched\": false} with the elapsed time, which you "
            "can reason about. It means the email was not sent, not that something broke.",
            filterSyntaxText,
        }),
        .inputSchema = inputSchema({
            {"query", "string",
             "Filter query the message must match. Omit or pass an empty string to match any message."},
            {.name = "timeout_seconds",
             .type = "number",
             .description = "How long to wait before giving up. Defaults to 30, maximum 300.",
             .minimum = 0,
             .maximum = 300,
             .defaultValue = JSONValue(30)},
            {.name = "include_existing",
             .type = "boolean",
             .description =
                 "Whether a matching message already in the mailbox satisfies the wait. Defaults to true.",
             .defaultValue = JSONValue(true)},
        }),
        .readOnly = true,
        .destructive = false,
        .idempotent = true,
    });

    // Built from the shared targeting arguments, with "read" appended last. So mark_read has ids,
    // query and all, followed by the state to set.
    auto markReadArguments = targetArguments(
        "Message ids to update.", "Update every message matching this filter query instead of naming ids.",
        "Update every message in the store. Required, and must be true, when neither ids nor query is "
        "given.");
    // Defaults to true. Repeating a call sets the same flag again, which is why the tool is marked
    // idempotent.
    markReadArguments.push_back(
        {.name = "read",
         .type = "boolean",
         .description = "The state to set. Defaults to true (read); pass false to mark unread.",
         .defaultValue = JSONValue(true)});
    tools.push_back({
        .name = "mark_read",
        .handler = &MCPToolRunner::markRead,
        .title = "Mark messages read or unread",
        .description = paragraphs({
            "Sets the read flag on messages, and returns how many changed. Target them by id, by filter "
            "query, or with all: true for the whole mailbox.",
            "It is useful for resetting state between test runs, so that is:unread means \"arrived during "
            "this run\", and for putting a message back to unread after get_message read it.",
            filterSyntaxText,
        }),
        .inputSchema = inputSchema(markReadArguments),
        .readOnly = false,
        .destructive = false,
        .idempotent = true,
    });

    // The only tool marked destructive but not idempotent. It requires nothing in its schema, so
    // the rule that one of ids, query or all must be given appears only in its texts.
    tools.push_back({
        .name = "delete_messages",
        .handler = &MCPToolRunner::deleteMessages,
        .title = "Delete messages",
        .description = paragraphs({
            "Permanently deletes messages and returns how many were removed. Target them by id, by filter "
            "query, or with all: true to empty the mailbox.",
            "This is not recoverable: deleted messages do not go to Trash and cannot be restored, so prefer "
            "a narrow query. It is the right way to clear captured mail between test runs, so that the next "
            "run starts from a known-empty mailbox.",
            "One of ids, query or all: true must be given; a call with none of them is refused rather than "
            "treated as \"delete everything\".",
            filterSyntaxText,
        }),
        .inputSchema = inputSchema(
            targetArguments("Message ids to delete.",
                            "Delete every message matching this filter query instead of naming ids.",
                            "Delete every message in the store. Required, and must be true, when neither ids "
                            "nor query is given.")),
        .readOnly = false,
        .destructive = true,
        .idempotent = false,
    });

    // Not idempotent, because each call stores one more message. "to" is the only required
    // argument, "from" and "mailbox" advertise defaults, and "headers" is an object whose values
    // must be strings.
    tools.push_back({
        .name = "send_message",
        .handler = &MCPToolRunner::sendMessage,
        .title = "Inject a test message",
        .description = paragraphs({
            "Composes a message and stores it as though it had been received over SMTP, then returns its "
            "summary. The message parses, indexes, searches and renders exactly like a captured one.",
            "Use it to seed a mailbox for a test, to reproduce a rendering problem from known HTML, or to "
            "check that your own tooling reads Postlark correctly, all without standing up an SMTP client. "
            "Nothing is sent anywhere; it only writes to the local store.",
            "To send mail the ordinary way instead, point the application's SMTP client at Postlark's SMTP "
            "port (server_status reports it) and authenticate with any password; the username you "
            "authenticate as becomes the mailbox folder.",
        }),
        .inputSchema = inputSchema(
            {
                {"to", "array", "Recipient addresses. At least one is required."},
                {.name = "from",
                 .type = "string",
                 .description = "Sender address. Defaults to " + std::string(defaultSender) + ".",
                 .defaultValue = JSONValue(defaultSender)},
                {"cc", "array", "Cc addresses, added to the header only."},
                {"subject", "string", "Subject line. Non-ASCII is encoded per RFC2047 for you."},
                {"text", "string",
                 "Plain-text body. Give text, html, or both \u2014 both produces a multipart/alternative "
                 "message."},
                {"html", "string", "HTML body."},
                {.name = "mailbox",
                 .type = "string",
                 .description =
                     "Postlark folder to file it under, standing in for the SMTP username a real sender "
                     "would authenticate as. Find it again with mailbox:NAME. Defaults to \"api\".",
                 .defaultValue = JSONValue("api")},
                {"tags", "array",
                 "Tags to attach to the stored message, as if set_tags had been called on it. Separate from "
                 "the mailbox: find these again with tag:NAME."},
                {.name = "headers",
                 .type = "object",
                 .description = "Extra headers as name/value pairs, for example {\"X-Campaign-Id\": "
                                "\"welcome-2\"}. These override the generated ones.",
                 .memberSchema = JSONValue::object({{"type", "string"}})},
            },
            {"to"}),
        .readOnly = false,
        .destructive = false,
        .idempotent = false,
    });

    // Takes no arguments and reports counts only, so it is readOnly and idempotent.
    tools.push_back({
        .name = "list_tags",
        .handler = &MCPToolRunner::listTags,
        .title = "List tags in use",
        .description = paragraphs({
            "Lists every tag currently on a captured message, with how many messages carry each.",
            "Tags are free-form labels attached with set_tags. They are not the mailbox: the mailbox is the "
            "folder Postlark files a message into, named after the SMTP username its sender authenticated "
            "as, and it is searched with mailbox:NAME rather than tag:NAME.",
            "Call this before searching tag:NAME. A tag: term matches a whole tag, so tag:order finds "
            "nothing at all on a message tagged order-flow, and knowing the exact spelling in advance is the "
            "difference between an empty result and a wrong conclusion.",
            "Tags on deleted messages are not counted.",
        }),
        .inputSchema = inputSchema(noArguments),
        .readOnly = true,
        .destructive = false,
        .idempotent = true,
    });

    // Marked destructive because it replaces each target's whole tag list, but idempotent because
    // the same call leaves the same tags. "tags" is required and may be empty.
    tools.push_back({
        .name = "set_tags",
        .handler = &MCPToolRunner::setTags,
        .title = "Replace tags on messages",
        .description = paragraphs({
            "Replaces the tags on messages with the list given, and returns how many changed. The tags given "
            "become each message's entire tag list, so passing an empty array clears them.",
            "Replacing is the whole behaviour; this is not \"add\". Aimed at a query it overwrites whatever "
            "those messages were already labelled with: that is what you want for stamping a run of messages "
            "with one known label, not for adding a label to messages you have not read, which is what "
            "add_tags is for.",
            targetingText,
            tagRulesText,
            filterSyntaxText,
        }),
        .inputSchema = inputSchema(
            tagArguments("The tags each targeted message should end up with. An empty array clears them.",
                         "Tag", "Message ids to tag."),
            {"tags"}),
        .readOnly = false,
        .destructive = true,
        .idempotent = true,
    });

    // Not destructive, since existing tags stay. It is idempotent because adding a tag that is
    // already present changes nothing.
    tools.push_back({
        .name = "add_tags",
        .handler = &MCPToolRunner::addTags,
        .title = "Add tags to messages",
        .description = paragraphs({
            "Adds tags to messages, leaving any they already carry alone, and returns how many changed. "
            "Adding a tag that a message already has in a different spelling of the same letters changes "
            "nothing.",
            "Use it rather than set_tags whenever the messages might already be labelled, especially when "
            "targeting with a query, where set_tags would overwrite a different existing list on every "
            "message it touched.",
            targetingText,
            tagRulesText,
            filterSyntaxText,
        }),
        .inputSchema = inputSchema(
            tagArguments("The tags to add. At least one is required.", "Tag", "Message ids to tag."),
            {"tags"}),
        .readOnly = false,
        .destructive = false,
        .idempotent = true,
    });

    // Uses the verb "Untag" for its targeting texts and leaves out the tag-normalisation
    // paragraph. It is marked destructive and idempotent.
    tools.push_back({
        .name = "remove_tags",
        .handler = &MCPToolRunner::removeTags,
        .title = "Remove tags from messages",
        .description = paragraphs({
            "Removes tags from messages, leaving their other tags alone, and returns how many changed. A tag "
            "that a message does not carry is ignored rather than being an error.",
            "The messages themselves are untouched; this only takes labels off. To retire a label from every "
            "message that carries it, pass it here with all: true.",
            targetingText,
            filterSyntaxText,
        }),
        .inputSchema = inputSchema(
            tagArguments("The tags to remove. At least one is required. Matched case-insensitively.", "Untag",
                         "Message ids to untag."),
            {"tags"}),
        .readOnly = false,
        .destructive = true,
        .idempotent = true,
    });

    // Also defaults "id" to "latest". "min_severity" is limited to three choices, and its default,
    // "info", returns every finding.
    tools.push_back({
        .name = "check_message",
        .handler = &MCPToolRunner::checkMessage,
        .title = "Check message quality",
        .description = paragraphs({
            "Runs Postlark's email quality checks over a captured message and returns a 0-100 score with the "
            "individual findings: rendering and client compatibility, HTML structure, content and "
            "accessibility, deliverability headers, and link and image problems.",
            "Each finding carries a severity (error, warning, info), what is wrong, and a hint on fixing it. "
            "Use it after generating or changing an email template to see what will break in real clients "
            "before anyone receives it.",
        }),
        .inputSchema = inputSchema({
            {.name = "id",
             .type = "string",
             .description = messageIDWithDefaultText(),
             .defaultValue = JSONValue("latest")},
            {.name = "min_severity",
             .type = "string",
             .description = "Only return findings at this severity or above. Defaults to \"info\", which "
                            "returns everything.",
             .defaultValue = JSONValue("info"),
             .choices = {"info", "warning", "error"}},
        }),
        .readOnly = true,
        .destructive = false,
        .idempotent = true,
    });

    // Takes no arguments and only reports state, so it is readOnly and idempotent.
    tools.push_back({
        .name = "server_status",
        .handler = &MCPToolRunner::serverStatus,
        .title = "Postlark server status",
        .description = paragraphs({
            "Reports how Postlark is running: whether the SMTP capture server is listening and on which "
            "port, the HTTP API port, the app version, where the mail store lives on disk, how many messages "
            "and unread messages it holds, and the mailbox folders present with their counts.",
            "Call it first when something is not arriving: it tells you the SMTP port to configure and "
            "whether the capture server is actually up.",
        }),
        .inputSchema = inputSchema(noArguments),
        .readOnly = true,
        .destructive = false,
        .idempotent = true,
    });

    return tools;
}

} // namespace

// Every call returns the same vector, so pointers from named and the references that toolList
// iterates stay valid.
const std::vector<MCPToolDefinition>& MCPToolDefinition::all() {
    // Built on first use; C++ makes the initialisation of a function-local static thread-safe.
    static const std::vector<MCPToolDefinition> catalogue = makeCatalogue();
    return catalogue;
}

} // namespace postlark
