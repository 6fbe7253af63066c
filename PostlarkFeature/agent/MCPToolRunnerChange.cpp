// MCPToolRunnerChange.cpp - the agent tools that wait for, change, inject, tag and check stored mail.
#include "agent/MCPToolRunner.hpp"

#include "agent/MCPMessageJSON.hpp"
#include "agent/MCPToolDefinition.hpp"
#include "checks/EmailCheckResult.hpp"
#include "checks/EmailQualityValidator.hpp"
#include "compose/MessageSubmission.hpp"
#include "model/Date.hpp"
#include "model/MessageTags.hpp"
#include "model/UUID.hpp"
#include "text/CaseFolding.hpp"
#include "text/UnicodeSets.hpp"
#include "waiting/MessageArrivalBus.hpp"
#include "waiting/MessageWaiter.hpp"

#include <cmath>
#include <exception>
#include <string>
#include <utility>

namespace postlark {
namespace {

/// "error", "warning" or "info".
std::string severityWord(EmailCheckSeverity severity) {
    // The display name is lowercased here, so issuesJSON, checkJSON and checkMessage all report a
    // severity through this one conversion.
    return CaseFolding::lowercased(displayName(severity));
}

/// The minimum severity a "min_severity" text names; anything but the three words is info.
EmailCheckSeverity minimumSeverity(const std::optional<std::string>& text) {
    if (!text)
        return EmailCheckSeverity::info;
    // The word is lowercased first, so "Error" or "WARNING" picks the same level as "error" or
    // "warning". Any other word, such as "critical", falls through to info.
    std::string word = CaseFolding::lowercased(*text);
    if (word == "error")
        return EmailCheckSeverity::error;
    if (word == "warning")
        return EmailCheckSeverity::warning;
    return EmailCheckSeverity::info;
}

// Each broken-resource issue becomes an object with its resource, severity word and description,
// in the order given. An empty list yields an empty array, so the key is still present in the
// answer.
JSONValue issuesJSON(const std::vector<EmailResourceIssue>& issues) {
    JSONValue::Array array;
    array.reserve(issues.size());
    for (const EmailResourceIssue& issue : issues)
        array.push_back(JSONValue::object({
            {"resource", issue.resource},
            {"severity", severityWord(issue.severity)},
            {"description", issue.description},
        }));
    return array;
}

// Each plain e-mail string is wrapped as an address with an empty display name. Order and
// duplicates are kept, and nothing here checks that a string is a valid address.
std::vector<CorvaneSendRequest::Address> bareAddresses(const std::vector<std::string>& emails) {
    std::vector<CorvaneSendRequest::Address> addresses;
    addresses.reserve(emails.size());
    for (const std::string& email : emails)
        addresses.push_back({"", email});
    return addresses;
}

// This prefix is shared by the not-built, not-stored and stored-without-tags errors of
// sendMessage. The failure text reported by the submission follows it.
const std::string couldNotStore = "Could not store the message: ";

} // namespace

// ---- Wait ----

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::waitForMessage(const MCPArguments& arguments) const {
    // A missing query is passed on as absent. How the waiter treats an empty one is decided there;
    // waitAnswer only names a query in its note when it is non-empty.
    std::optional<std::string> query = arguments.text("query");
    const double timeout = arguments.timeout();
    // When "include_existing" is left out, the waiter is asked with true.
    const bool includeExisting = arguments.flag("include_existing").value_or(true);

    // A waiter is built for each call over the shared store and the arrival bus. The coroutine
    // suspends here until the waiter returns an outcome that either holds a message or does not.
    MessageWaiter::Outcome outcome =
        co_await MessageWaiter(context->storage, bus).wait(query, timeout, includeExisting);
    co_return jsonResult(waitAnswer(outcome, query));
}

JSONValue MCPToolRunner::waitAnswer(const MessageWaiter::Outcome& outcome,
                                    const std::optional<std::string>& query) {
    // The waited time is rounded to two decimals for the answer: 3.14159 seconds gives
    // round(314.159) / 100 = 3.14.
    const double waited = std::round(outcome.waited * 100) / 100;
    // A match returns only matched, the waited time and the message summary. The timeout, the note
    // and the query appear only on a miss.
    if (outcome.message)
        return JSONValue::object({
            {"matched", true},
            {"waited_seconds", waited},
            {"message", MCPMessageJSON::summary(*outcome.message)},
        });

    // The timeout is bounded to 0...300 by now, so truncating it is safe.
    const std::string seconds = std::to_string(static_cast<std::int64_t>(outcome.timeout));
    // On a miss the answer carries the timeout as a number, while the note uses the truncated
    // whole seconds. For example, a timeout of 2.5 reads "within 2 seconds" in the note but stays
    // 2.5 in timeout_seconds.
    JSONValue::Object answer{
        {"matched", false},
        {"waited_seconds", waited},
        {"timeout_seconds", outcome.timeout},
    };
    // An empty query is treated like none. A non-empty one is put into the note as it stands,
    // without quotes, and is echoed under "query".
    if (query && !query->empty()) {
        answer["note"] = "No message matching " + *query + " arrived within " + seconds + " seconds.";
        answer["query"] = *query;
    } else {
        answer["note"] = "No message arrived within " + seconds + " seconds.";
    }
    return answer;
}

// ---- Target selection, read state, deletion ----

MCPToolRunner::Targets MCPToolRunner::selectTargets(const MCPArguments& arguments,
                                                    std::string_view tool) const {
    // Only the string elements of an "ids" array are kept. A non-array "ids", an empty array, or
    // an array of numbers leaves the list empty, and the call then falls through to query or all.
    std::vector<std::string> ids;
    if (const JSONValue* member = arguments.member("ids"))
        if (const auto* array = member->asArray())
            for (const JSONValue& element : *array)
                if (const std::string* id = element.asString())
                    ids.push_back(*id);

    Targets targets;
    // Ids take precedence: when at least one id is given, "query" and "all" are not consulted.
    if (!ids.empty()) {
        // Every unknown id is collected, so one refusal names them all. For ids a, b, c where b
        // and c are unknown, the text reads "No message with id b, c …".
        std::string missing;
        for (const std::string& id : ids) {
            if (MessagePtr message = context->findMessage(id)) {
                targets.messages.push_back(std::move(message));
                continue;
            }
            missing += (missing.empty() ? "" : ", ") + id;
        }
        // A single unknown id refuses the whole call. The refusal carries no messages, so nothing
        // is changed even for the ids that were found.
        if (!missing.empty())
            return {{}, "No message with id " + missing + " \u2014 it may already have been deleted."};
        // Duplicate ids stay in the list, so a repeated id yields the same message twice and is
        // counted twice in "matched".
        return targets;
    }
    // A query that is only whitespace counts as absent and falls through to "all", instead of
    // being searched.
    if (auto query = arguments.text("query"); query && !UnicodeSets::trimmed(*query).empty()) {
        targets.messages = messagesMatching(*query);
        return targets;
    }
    // "all" is used only when it is given as true. With none of the three selectors present, the
    // tool refuses instead of acting on the whole store.
    if (arguments.flag("all").value_or(false)) {
        targets.messages = context->storage->allMessages(false);
        return targets;
    }
    return {
        {},
        std::string(tool) +
            " needs \"ids\", a \"query\", or \"all\": true. Refusing to act on every message without being "
            "asked to explicitly."};
}

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::markRead(const MCPArguments& arguments) const {
    // "read" defaults to true, so mark_read without it marks messages read; passing false marks
    // them unread.
    const bool wanted = arguments.flag("read").value_or(true);
    Targets targets = selectTargets(arguments, "mark_read");
    if (targets.refusal)
        co_return textResult(std::move(*targets.refusal), true);

    // "updated" counts only the messages whose flag the store actually changed. "matched" counts
    // every selected one, so the two differ for messages already in the wanted state, ones gone
    // from the store, or failed writes.
    const std::int64_t updated = writeReadState(targets.messages, wanted);
    // onDataChanged runs only when something was written, so a call that changes nothing sends no
    // notification.
    if (updated > 0)
        context->onDataChanged();
    co_return jsonResult(JSONValue::object({
        {"read", wanted},
        {"matched", static_cast<std::int64_t>(targets.messages.size())},
        {"updated", updated},
    }));
}

std::int64_t MCPToolRunner::writeReadState(const std::vector<MessagePtr>& targets, bool wanted) const {
    std::int64_t updated = 0;
    for (const MessagePtr& target : targets) {
        // Decided on the copy as selected, so a repeated id counts again; written on the store's
        // current version, so a tag or move made meanwhile is kept and a deleted message stays gone.
        if (target->isRead == wanted)
            continue;
        // A message is counted only when setReadState returns true. A false return, such as for a
        // message deleted meanwhile, is neither counted nor reported as an error.
        try {
            if (context->storage->setReadState(target->id, wanted))
                ++updated;
        } catch (const std::exception&) {
            // one failed save leaves the rest going; the counts tell the caller
        }
    }
    return updated;
}

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::deleteMessages(const MCPArguments& arguments) const {
    Targets targets = selectTargets(arguments, "delete_messages");
    if (targets.refusal)
        co_return textResult(std::move(*targets.refusal), true);

    // Unlike the read and tag tools, every deletePermanently call that returns without throwing is
    // counted here. No check is made that the flag or tags differed first.
    std::int64_t deleted = 0;
    for (const MessagePtr& target : targets.messages) {
        try {
            context->storage->deletePermanently(*target);
            ++deleted;
        } catch (const std::exception&) {
            // one failed deletion leaves the rest going; the counts tell the caller
        }
    }
    // The deletions are added to the context before onDataChanged runs. Neither happens when
    // nothing was deleted.
    if (deleted > 0) {
        context->addDeletions(deleted);
        context->onDataChanged();
    }
    co_return jsonResult(JSONValue::object({
        {"matched", static_cast<std::int64_t>(targets.messages.size())},
        {"deleted", deleted},
    }));
}

// ---- Injection ----

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::sendMessage(const MCPArguments& arguments) const {
    // Two checks run before any request is built, and each refuses with an error result: no
    // recipient in "to", or neither a text nor an html body.
    std::vector<std::string> to = arguments.list("to");
    if (to.empty())
        co_return textResult("send_message needs at least one recipient in \"to\".", true);
    std::optional<std::string> text = arguments.text("text");
    std::optional<std::string> html = arguments.text("html");
    // Both bodies may be given. An absent one becomes an empty string in the request below.
    if (!text && !html)
        co_return textResult("send_message needs a \"text\" body, an \"html\" body, or both.", true);

    CorvaneSendRequest request;
    // Only the string-valued members of a "headers" object are copied. Other values, and a
    // "headers" that is not an object, are skipped without an error.
    if (const JSONValue* headers = arguments.member("headers"))
        if (const auto* members = headers->asObject())
            for (const auto& [name, value] : *members)
                if (const std::string* headerValue = value.asString())
                    request.headers.emplace(name, *headerValue);
    // The mailbox defaults to "api" and the sender to MCPToolDefinition::defaultSender. From, to
    // and cc addresses are all built without display names.
    const std::string mailbox = arguments.text("mailbox").value_or("api");
    request.from = CorvaneSendRequest::Address{
        "", arguments.text("from").value_or(std::string(MCPToolDefinition::defaultSender))};
    request.to = bareAddresses(to);
    request.cc = bareAddresses(arguments.list("cc"));
    request.subject = arguments.text("subject").value_or("");
    request.text = text.value_or("");
    request.html = html.value_or("");
    request.tags = arguments.list("tags");

    // The builder refuses header names that are not tokens and line breaks or NUL in the texts it
    // writes into the header block, so no argument can add header lines or MIME parts of its own.
    MessageSubmission::Result result = MessageSubmission::submit(
        std::move(request), mailbox, MessageSubmission::StoreCalls::of(context->storage));
    // When the message was not built or not stored, the call returns an error and sends no change
    // notification.
    if (result.outcome == MessageSubmission::Outcome::notBuilt ||
        result.outcome == MessageSubmission::Outcome::notStored)
        co_return textResult(couldNotStore + result.failure, true);
    // The message is in the store whatever happened to its tags (the store told the waiters): the
    // window hears of it.
    context->onDataChanged();
    // Tags that could not be saved are still reported as an error with the same prefix. This
    // happens only after the notification, so the caller sees the failure even though the message
    // exists.
    if (result.outcome == MessageSubmission::Outcome::storedWithoutTags)
        co_return textResult(couldNotStore + result.failure, true);
    const MessagePtr& stored = result.message;
    co_return jsonResult(
        JSONValue::object({{"stored", true}, {"message", MCPMessageJSON::summary(*stored)}}));
}

// ---- Tags ----

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::listTags(const MCPArguments&) const {
    // tagCounts is a std::map, so its keys arrive in byte order. sortTags then puts the names into
    // MessageTags' own order before the answer is built.
    std::map<std::string, std::int64_t> counts = context->tagCounts();
    std::vector<std::string> names;
    names.reserve(counts.size());
    for (const auto& [tag, count] : counts)
        names.push_back(tag);
    MessageTags::sortTags(names);
    JSONValue::Array tags;
    tags.reserve(names.size());
    for (const std::string& name : names)
        tags.push_back(JSONValue::object({{"tag", name}, {"messages", counts[name]}}));
    // "total" is the number of distinct tags. The per-tag message counts are in each entry.
    co_return jsonResult(JSONValue::object({
        {"total", static_cast<std::int64_t>(names.size())},
        {"tags", std::move(tags)},
    }));
}

// set_tags, add_tags and remove_tags differ only in the tool name used in their errors and the
// mode editTags applies.
asio::awaitable<MCPToolRunner::Result> MCPToolRunner::setTags(const MCPArguments& arguments) const {
    return editTags(arguments, "set_tags", TagToolMode::set);
}

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::addTags(const MCPArguments& arguments) const {
    return editTags(arguments, "add_tags", TagToolMode::add);
}

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::removeTags(const MCPArguments& arguments) const {
    return editTags(arguments, "remove_tags", TagToolMode::remove);
}

asio::awaitable<MCPToolRunner::Result>
MCPToolRunner::editTags(const MCPArguments& arguments, std::string_view tool, TagToolMode mode) const {
    const std::string name(tool);
    // The "tags" member must be present. Only set_tags accepts an empty list, which clears a
    // message's tags.
    const JSONValue* tagsMember = arguments.member("tags");
    if (!tagsMember)
        co_return textResult(name + " needs a \"tags\" array." +
                                 (mode == TagToolMode::set ? " Pass [] to clear a message's tags." : ""),
                             true);
    const std::vector<std::string> requested = MCPArguments::stringList(tagsMember);
    // Adding or removing no tags would change nothing, so those calls are refused before any
    // message is selected.
    if (mode != TagToolMode::set && requested.empty())
        co_return textResult(name + " needs at least one tag in \"tags\".", true);
    // The tag checks run before target selection, so a call missing both "tags" and a selector
    // gets the tags error first.
    Targets targets = selectTargets(arguments, tool);
    if (targets.refusal)
        co_return textResult(std::move(*targets.refusal), true);

    std::int64_t updated = 0;
    for (const MessagePtr& target : targets.messages) {
        try {
            // The store applies the edit and returns the resulting record. A null result counts as
            // no update.
            MessagePtr after = mode == TagToolMode::set   ? context->storage->setTags(*target, requested)
                               : mode == TagToolMode::add ? context->storage->addTags(*target, requested)
                                                          : context->storage->removeTags(*target, requested);
            // Against the copy the selection yielded, so a repeated id counts again.
            if (after && after->tags() != target->tags())
                ++updated;
        } catch (const std::exception&) {
            // one failed save leaves the rest going; the counts tell the caller
        }
    }
    // The notification is sent only when at least one message's tags differ from before.
    if (updated > 0)
        context->onDataChanged();

    // The echoed key names the action. Its list is the normalized form of the request, which may
    // differ from the raw strings that were passed.
    const char* key = mode == TagToolMode::set ? "tags" : mode == TagToolMode::add ? "added" : "removed";
    co_return jsonResult(JSONValue::object({
        {"matched", static_cast<std::int64_t>(targets.messages.size())},
        {"updated", updated},
        {key, JSONValue::strings(MessageTags::normalizeTags(requested))},
    }));
}

// ---- Quality check ----

JSONValue MCPToolRunner::checkJSON(const EmailCheckResult& check) {
    // The category goes out as its raw value, while the severity uses the lowercased word.
    JSONValue::Object finding{
        {"category", rawValue(check.category)},
        {"severity", severityWord(check.severity)},
        {"title", check.title},
        {"message", check.message},
    };
    // The hint is added only when present, so findings without one have no "hint" key at all.
    if (check.hint)
        finding["hint"] = *check.hint;
    return finding;
}

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::checkMessage(const MCPArguments& arguments) const {
    // With latestWhenAbsent, check_message runs on the latest message when no id is given. A
    // failed lookup returns its refusal result unchanged.
    MessageLookup lookup = messageNamed(arguments, "check_message", IdArgument::latestWhenAbsent, true);
    if (!lookup.message)
        co_return std::move(*lookup.refusal);
    // A missing or unrecognised min_severity means info. Which checks pass depends on the order of
    // the levels' raw values, compared below.
    const EmailCheckSeverity minimum = minimumSeverity(arguments.text("min_severity"));

    EmailQualityReport report = EmailQualityValidator::validate(*lookup.message);
    JSONValue::Array checks;
    // Only the check list is filtered. The score, the overall severity and the broken link and
    // image lists are reported in full whatever min_severity says.
    for (const EmailCheckResult& check : report.checks)
        if (rawValue(check.severity) >= rawValue(minimum))
            checks.push_back(checkJSON(check));
    // The id is sent as its string form, and the score is widened to a 64-bit integer for the
    // JSON.
    co_return jsonResult(JSONValue::object({
        {"id", lookup.message->id.string()},
        {"subject", lookup.message->subject},
        {"score", static_cast<std::int64_t>(report.score)},
        {"overall_severity", severityWord(report.overallSeverity)},
        {"checks", std::move(checks)},
        {"broken_links", issuesJSON(report.brokenLinks)},
        {"broken_images", issuesJSON(report.brokenImages)},
    }));
}

} // namespace postlark
