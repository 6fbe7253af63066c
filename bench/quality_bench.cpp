// quality_bench.cpp - the quality validator and both check records on a newsletter and hostile bodies.
#include "checks/CorvaneHTMLCheck.hpp"
#include "checks/EmailChecksDTO.hpp"
#include "checks/EmailQualityValidator.hpp"
#include "text/JSONWriter.hpp"

#include "../tests/RepeatedText.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace postlark;
using Clock = std::chrono::steady_clock;

// 7 << 20 is 7,340,032 bytes, so each hostile body is 7 MiB.
constexpr std::size_t hostileSize = 7 << 20;

using testing_support::repeatedTo;

// About 100 KB of a typical table-based newsletter: styles, images, links, a few font stacks.
std::string newsletter() {
    std::string html = "<!DOCTYPE html><html><head><meta name=\"viewport\" content=\"width=device-width\">"
                       "<style>body{margin:0} @media (max-width:600px){.col{width:100%}}"
                       " @media (prefers-color-scheme: dark){body{background:#111}}</style></head><body>"
                       "<table width=\"100%\" cellpadding=\"0\"><tr><td><h1>Weekly news</h1></td></tr>\n";
    // Adds one row per index until the body reaches 100,000 bytes, so it ends a little over that,
    // by part of a row plus the closing markup.
    for (int i = 0; html.size() < 100'000; ++i) {
        std::string n = std::to_string(i);
        html += "<tr><td class=\"col\" style=\"padding:12px;font-family: Helvetica, Arial, sans-serif;\">"
                "<img src=\"https://cdn.example.com/img/" +
                n + ".png\" alt=\"Item " + n + "\" width=\"560\"><h2>Story " + n +
                "</h2><p style=\"color:#333\">Lorem ipsum dolor sit amet, "
                "consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore.</p>"
                "<a href=\"https://example.com/story/" +
                n + "?utm_source=news\">Read more</a></td></tr>\n";
    }
    html +=
        "<tr><td><a href=\"https://example.com/unsubscribe\">Unsubscribe</a></td></tr></table></body></html>";
    return html;
}

// One benchmark input. The body is built by calling `html` inside the child process, so only that
// process holds it.
struct Case {
    const char* name;
    std::function<std::string()> html;
    bool alsoThroughValue = false; // also write the checks record through a nlohmann value
};

// ru_maxrss is the process's peak resident size, in KiB on Linux; it never falls, so every reading
// after the first is at least the first.
long peakRSSKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void run(const Case& c) {
    EmailMessage message;
    message.htmlBody = c.html();
    message.textBody = "Plain text";
    // Peak with the body built but not yet validated, printed as "body loaded".
    const long inputKiB = peakRSSKiB();

    auto start = Clock::now();
    EmailQualityReport report = EmailQualityValidator::validate(message);
    auto validated = Clock::now();
    // Three laps from one clock: validating, streaming the checks record, and dumping the HTML
    // check with HTML escaping.
    std::string checks =
        makeEmailChecksDTO(UUID::random(), report).encoded(JSONWriter::Options{.escapeSlash = true});
    auto checksWritten = Clock::now();
    std::string htmlCheck = JSONWriter::dump(makeHTMLCheck(report, *message.htmlBody).toJSON(),
                                             JSONWriter::Options{.escapeHTML = true});
    auto htmlCheckWritten = Clock::now();

    auto ms = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
    std::printf("%-22s body %8.1f KB  validate %8.1f ms  checks %8.1f ms  html-check %6.2f ms  "
                "peak RSS %7.1f MB (body loaded: %6.1f MB)  checks JSON %8.1f KB  html-check JSON %6.1f KB  "
                "links %zu images %zu\n",
                c.name, message.htmlBody->size() / 1024.0, ms(start, validated), ms(validated, checksWritten),
                ms(checksWritten, htmlCheckWritten), peakRSSKiB() / 1024.0, inputKiB / 1024.0,
                checks.size() / 1024.0, htmlCheck.size() / 1024.0, report.brokenLinks.size(),
                report.brokenImages.size());
    // Only cases flagged alsoThroughValue time the second path.
    if (!c.alsoThroughValue)
        return;
    // Frees the streamed record first, so the value path can reuse that memory; a higher peak
    // after this is then the value path's own.
    checks.clear();
    checks.shrink_to_fit();
    auto valueStart = Clock::now();
    std::string viaValue = JSONWriter::dump(makeEmailChecksDTO(UUID::random(), report).toJSON(),
                                            JSONWriter::Options{.escapeSlash = true});
    std::printf("%-22s checks record through a nlohmann value: %8.1f ms, peak RSS %7.1f MB\n", c.name,
                ms(valueStart, Clock::now()), peakRSSKiB() / 1024.0);
}

} // namespace

int main() {
    const std::vector<Case> cases = {
        {"newsletter 100 KB", newsletter},
        {"7 MB of \"<img \"", [] { return repeatedTo("<img ", hostileSize); }},
        {"7 MB of \"<a \"", [] { return repeatedTo("<a ", hostileSize); }},
        {"7 MB of \"<meta name=\"", [] { return repeatedTo("<meta name = ", hostileSize); }},
        {"7 MB of \"<p \"", [] { return repeatedTo("<p ", hostileSize); }},
        {"7 MB src value",
         [] { return "<img src=\"http://" + repeatedTo("a", hostileSize) + "\" alt=\"x\">"; }},
        {"7 MB of \"<a>\"", [] { return repeatedTo("<a>", hostileSize); }, true},
    };
    // Each case in its own process, so that each peak is its own.
    for (const Case& c : cases) {
        // Flushes before fork so that text still buffered is not copied into the child and printed
        // twice.
        std::fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            run(c);
            std::fflush(stdout);
            // _exit skips stdio flushing and atexit handlers, hence the explicit flush just before
            // it.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A signal, crash or non-zero exit in the child prints "failed"; the parent goes on with
        // the remaining cases.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("%s: failed\n", c.name);
    }
    return 0;
}
