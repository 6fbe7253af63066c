// compat_bench.cpp - compatibility record conversion, JSON writing and snippets at realistic sizes.
#include "BenchMessages.hpp"
#include "BenchTiming.hpp"

#include "compat/CorvaneConversion.hpp"
#include "compat/CorvaneRoutes.hpp"
#include "compose/APIContext.hpp"
#include "platform/AtomicFile.hpp"
#include "store/EmailStorage.hpp"
#include "store/MessageSnippet.hpp"
#include "text/JSONWriter.hpp"

#include "../tests/RepeatedText.hpp"
#include "compat/CorvaneJSON.hpp"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace postlark {
namespace {

using postlark::bench::Clock;
using postlark::bench::secondsSince;

/// Runs `work` until about half a second has passed; the mean seconds per run.
template <class Work> double timed(Work&& work) {
    // The first call is kept out of both the clock and the count, so one-time costs paid on first
    // use stay out of the mean.
    work(); // warm-up
    std::size_t runs = 0;
    auto start = Clock::now();
    // The do-while makes at least one counted run, so the division below never divides by zero. A
    // single run of 0.8 s ends the loop with runs = 1 and a mean of 0.8 s.
    do {
        work();
        ++runs;
    } while (secondsSince(start) < 0.5);
    return secondsSince(start) / static_cast<double>(runs);
}

using testing_support::repeatedTo;

/// Records of the bench corpus with their raw files written under the store root (not indexed:
/// the conversion reads only the record and the header block).
std::vector<MessagePtr> writeCorpus(const std::filesystem::path& root, std::size_t count) {
    std::vector<MessagePtr> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        bench::BenchMessage generated = bench::generateMessage(i);
        auto record = std::make_shared<EmailMessage>();
        record->id = UUID::random();
        record->folder = generated.mailbox;
        // Each record is received one second after the one before it, so received time rises with
        // the index.
        record->receivedAt = Date::fromUnix(1741075507.25 + static_cast<double>(i));
        record->envelopeFrom = generated.envelopeFrom;
        record->recipients = generated.recipients;
        record->subject = "Bench " + std::to_string(i);
        // The body is the second half of the raw text. A raw text of 1001 bytes gives substr(500),
        // a body of 501 bytes.
        record->plainTextBody = generated.raw.substr(generated.raw.size() / 2);
        record->size = static_cast<std::int64_t>(generated.raw.size());
        record->rawDataRelativePath = generated.mailbox + "/" + record->id.string() + "/raw.eml";
        // The folder chain mailbox/id under the root is created before the raw file is written
        // into it.
        std::filesystem::create_directories((root / record->rawDataRelativePath).parent_path());
        AtomicFile::write(root / record->rawDataRelativePath, generated.raw);
        records.push_back(std::move(record));
    }
    return records;
}

CorvaneMessagesResponse summarise(const APIContext& context, const std::vector<MessagePtr>& records,
                                  std::size_t count) {
    CorvaneMessagesResponse page;
    page.messages.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The records are not in the store's index, so they are converted as they are (they hold their
        // bodies); only the header block is read from disk, as the route does.
        const EmailMessage& message = *records[i];
        page.messages.push_back(
            CorvaneConversion::makeSummary(message, context.storage->headerBlock(message)));
    }
    // `count` must not exceed records.size(), or records[i] above reads past the end of the
    // vector.
    page.count = static_cast<std::int64_t>(count);
    return page;
}

void summaries(const APIContext& context, const std::vector<MessagePtr>& records) {
    // There are two page sizes: 50, then the whole corpus (10000 records from run). The
    // per-message figure is seconds * 1e6 / count, so 5 ms for a page of 50 prints 100 us.
    for (std::size_t count : {std::size_t(50), records.size()}) {
        double seconds = timed([&] { summarise(context, records, count); });
        std::printf("%-52s %9.2f ms  (%.1f us per message)\n",
                    ("makeSummary + header read, page of " + std::to_string(count)).c_str(), seconds * 1e3,
                    seconds * 1e6 / static_cast<double>(count));
    }
}

void writeRates(const char* label, const nlohmann::json& value) {
    // The plain dump is made once, outside the timing, to size the output. All three rates divide
    // that same size by their own time, so 2 MiB dumped in 0.01 s prints 200.
    const std::string plain = JSONWriter::dump(value);
    const double megabytes = static_cast<double>(plain.size()) / (1024.0 * 1024.0);
    double dumpSeconds = timed([&] { JSONWriter::dump(value); });
    double escapedSeconds = timed([&] { JSONWriter::dump(value, JSONWriter::Options{.escapeHTML = true}); });
    double responseSeconds = timed([&] { CorvaneJSON::response(value); });
    std::printf("%s (%.2f MiB of JSON)\n", label, megabytes);
    std::printf("  %-50s %9.1f MB/s\n", "dump", megabytes / dumpSeconds);
    std::printf("  %-50s %9.1f MB/s\n", "dump with the HTML escapes", megabytes / escapedSeconds);
    std::printf("  %-50s %9.1f MB/s\n", "jsonResponse (copy, number pass, escaped dump)",
                megabytes / responseSeconds);
}

void writers(const APIContext& context, const std::vector<MessagePtr>& records) {
    writeRates("jsonResponse of a 50-summary page", summarise(context, records, 50).toJSON());

    // The detail is built from the first record, so the corpus must not be empty.
    CorvaneMessageDetail detail =
        CorvaneConversion::makeDetail(*records.front(), context.storage->headerBlock(*records.front()));
    // The HTML body is 10u << 20 = 10485760 bytes, built from a line full of angle brackets,
    // quotes and ampersands, which puts the HTML-escaping dump under load.
    detail.html = repeatedTo(
        "<p style=\"margin:0\">Price &amp; terms: see https://example.test/a?b=1&c=2</p>\r\n", 10u << 20);
    writeRates("jsonResponse of a detail with a 10 MiB HTML body", detail.toJSON());
}

void snippets() {
    struct Body {
        const char* label;
        std::string text;
    };
    const std::size_t size = 50u << 20;
    // There are three 50 MiB bodies: repeated words, pure white space ending in "end", and one
    // character followed by a long run of the repeated byte pair.
    for (const Body& body :
         {Body{"snippet of a 50 MiB body of words", repeatedTo("invoice payment due \r\n", size)},
          Body{"snippet of a 50 MiB body of white space", repeatedTo(" \r\n\t", size) + "end"},
          Body{"snippet of one 50 MiB character (combining marks)", "a" + repeatedTo("\xCC\x81", size)}}) {
        double seconds = timed([&] { MessageSnippet::of(body.text); });
        std::printf("%-52s %9.3f ms\n", body.label, seconds * 1e3);
    }
}

int run() {
    // Unbuffered output makes each result line appear as soon as its measurement ends, instead of
    // all at exit.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // mkdtemp rewrites the XXXXXX in this writable array in place. It returns null on failure, and
    // the bench then exits with 1.
    char pattern[] = "/tmp/postlark-compat-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::filesystem::path root = pattern;
    {
        auto storage = std::make_shared<EmailStorage>(root);
        APIContext context(storage, 2525, "bench", nullptr, nullptr);
        auto start = Clock::now();
        // The corpus is 10000 records, written to disk before any timing starts, and the time to
        // write them is reported on its own.
        auto records = writeCorpus(root, 10000);
        std::printf("wrote %zu raw files in %.0f ms\n\n", records.size(), secondsSince(start) * 1e3);
        summaries(context, records);
        writers(context, records);
        snippets();
    }
    std::filesystem::remove_all(root);
    return 0;
}

} // namespace
} // namespace postlark

int main() {
    return postlark::run();
}
