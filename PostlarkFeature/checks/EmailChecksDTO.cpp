// EmailChecksDTO.cpp - the checks record: a message's quality report as flat JSON.
#include "checks/EmailChecksDTO.hpp"

#include "text/JSONArrayOf.hpp"

namespace postlark {

namespace {

// Lower-case words for the JSON; these are static literals, which the record's string_view fields
// rely on.
std::string_view severityWord(EmailCheckSeverity severity) {
    switch (severity) {
    case EmailCheckSeverity::error:
        return "error";
    case EmailCheckSeverity::warning:
        return "warning";
    case EmailCheckSeverity::info:
        return "info";
    }
    return "info";
}

// Each record's severity is a view of a literal from `severityWord`, while the resource and
// description come from the issue.
std::vector<EmailChecksDTO::ResourceIssue> issuesOf(const std::vector<EmailResourceIssue>& issues) {
    std::vector<EmailChecksDTO::ResourceIssue> records;
    records.reserve(issues.size());
    for (const EmailResourceIssue& issue : issues)
        records.push_back({issue.resource, issue.description, severityWord(issue.severity)});
    return records;
}

// Writes members in the key byte order that JSONWriter gives objects.
class ObjectWriter {
public:
    // The opening brace is written here and the closing one in the destructor, so the writer must
    // be destroyed before `out` is used. The caller must add members in ascending key byte order,
    // since nothing here sorts them.
    ObjectWriter(std::string& out, JSONWriter::Options options) : out_(out), options_(options) {
        out_ += '{';
    }
    ~ObjectWriter() { out_ += '}'; }
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    // Returns `out` so that the caller can append the value straight after the colon.
    std::string& key(std::string_view name) {
        if (!first_)
            out_ += ',';
        first_ = false;
        JSONWriter::appendString(out_, name, options_);
        out_ += ':';
        return out_;
    }

    void string(std::string_view name, std::string_view value) {
        JSONWriter::appendString(key(name), value, options_);
    }

private:
    std::string& out_;
    JSONWriter::Options options_;
    bool first_ = true;
};

// Each element's ObjectWriter closes its object at the end of the loop body, before the next
// comma. The keys are in byte order to match the dumped value.
void appendIssues(std::string& out, const std::vector<EmailChecksDTO::ResourceIssue>& issues,
                  JSONWriter::Options options) {
    out += '[';
    for (std::size_t i = 0; i < issues.size(); ++i) {
        if (i > 0)
            out += ',';
        ObjectWriter object(out, options);
        object.string("description", issues[i].description);
        object.string("resource", issues[i].resource);
        object.string("severity", issues[i].severity);
    }
    out += ']';
}

} // namespace

nlohmann::json EmailChecksDTO::Check::toJSON() const {
    nlohmann::json object = {
        {"category", category},
        {"severity", severity},
        {"title", title},
        {"message", message},
    };
    // An absent hint leaves the key out; an empty one is still written.
    if (hint)
        object["hint"] = *hint;
    return object;
}

nlohmann::json EmailChecksDTO::ResourceIssue::toJSON() const {
    return {{"resource", resource}, {"description", description}, {"severity", severity}};
}

nlohmann::json EmailChecksDTO::toJSON() const {
    return {
        {"id", id},
        {"score", score},
        {"severity", severity},
        {"generatedAt", generatedAt.iso8601()},
        {"checks", arrayOf(checks)},
        {"brokenLinks", arrayOf(brokenLinks)},
        {"brokenImages", arrayOf(brokenImages)},
    };
}

// This is only an estimate: 64 bytes per issue for keys and punctuation, plus a 1024-byte base.
// Escaped text can go beyond it, and the string then simply grows.
std::string EmailChecksDTO::encoded(JSONWriter::Options options) const {
    // Sized up front for the issue lists, so a large answer is not copied while it grows.
    std::size_t expected = 1024;
    for (const auto* issues : {&brokenLinks, &brokenImages}) {
        for (const ResourceIssue& issue : *issues)
            expected += issue.resource.size() + issue.description.size() + 64;
    }
    std::string out;
    out.reserve(expected);
    {
        // The keys brokenImages, brokenLinks, checks, generatedAt, id, score and severity are in
        // byte order, as JSONWriter::dump would order them.
        ObjectWriter object(out, options);
        appendIssues(object.key("brokenImages"), brokenImages, options);
        appendIssues(object.key("brokenLinks"), brokenLinks, options);
        // A handful of findings at most: their own values are cheap.
        JSONWriter::append(object.key("checks"), arrayOf(checks), options);
        object.string("generatedAt", generatedAt.iso8601());
        object.string("id", id);
        // `score` is an int, so its decimal digits are already valid JSON.
        object.key("score") += std::to_string(score);
        object.string("severity", severity);
    }
    // The inner scope has already run the ObjectWriter destructor, so the closing brace is in
    // place.
    return out;
}

EmailChecksDTO makeEmailChecksDTO(const UUID& id, const EmailQualityReport& report) {
    EmailChecksDTO record;
    record.id = id.string();
    record.score = report.score;
    // The overall severity comes from the report as stored, not from the checks copied below.
    record.severity = severityWord(report.overallSeverity);
    record.generatedAt = report.generatedAt;
    record.checks.reserve(report.checks.size());
    for (const EmailCheckResult& check : report.checks)
        record.checks.push_back(
            {rawValue(check.category), severityWord(check.severity), check.title, check.message, check.hint});
    record.brokenLinks = issuesOf(report.brokenLinks);
    record.brokenImages = issuesOf(report.brokenImages);
    return record;
}

} // namespace postlark
