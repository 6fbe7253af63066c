// preview_text_bench.cpp - plain-text-to-HTML conversion and address splitting on large and hostile text.
#include "text/ICURegex.hpp"
#include "text/NamedAddress.hpp"
#include "text/PlainTextHTML.hpp"

#include "BenchTiming.hpp"

#include "../tests/RepeatedText.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using namespace postlark;

// Prints the best time that bench::bestMillisecondsOf reports; MB/s is bytes / 1e3 / ms, so
// 52,428,800 bytes in 100 ms give 524.3 MB/s in decimal megabytes.
void report(const char* name, std::size_t bytes, const std::function<void()>& work) {
    const double ms = bench::bestMillisecondsOf(work);
    std::printf("%-44s %10zu bytes %10.1f ms %8.1f MB/s\n", name, bytes, ms, bytes / 1e3 / ms);
}

} // namespace

int main() {
    using testing_support::repeatedTo;
    // 50 MiB is 52,428,800 bytes; repeatedTo fills each input up to this size.
    const std::size_t mail = 50 * 1024 * 1024;
    const std::string prose =
        repeatedTo("Dear customer,\nyour order ships today: see https://shop.example/o/123?x=1 or "
                   "www.example.com.\n\nThanks, <b>The Team</b> & friends\n\n",
                   mail);
    const std::string openers = repeatedTo("<", mail);
    const std::string schemes = repeatedTo("http://", mail);
    const std::string markup = repeatedTo("<div>x</div>", mail);
    // Every timed call adds its result size here, and the total is printed at the end, so no
    // result goes unused.
    std::size_t sink = 0;
    report("convert, 50 MiB plain prose", prose.size(),
           [&] { sink += PlainTextHTML::convert(prose).size(); });
    report("convert, 50 MiB of \"<\"", openers.size(),
           [&] { sink += PlainTextHTML::convert(openers).size(); });
    report("convert, 50 MiB of \"http://\"", schemes.size(),
           [&] { sink += PlainTextHTML::convert(schemes).size(); });
    report("convert, 50 MiB HTML (marker found)", markup.size(),
           [&] { sink += PlainTextHTML::convert(markup).size(); });

    // Built once and timed on the same inputs as NamedAddress::split, so the two can be compared.
    static const ICURegex addressPattern("^(.+?)\\s*<([^>]+)>$");
    for (const char* piece : {" ", "<"}) {
        for (std::size_t length : {10'000u, 40'000u, 4'000'000u}) {
            const std::string value = repeatedTo(piece, length);
            char name[64];
            std::snprintf(name, sizeof name, "split, %zu x \"%s\"", length, piece);
            report(name, value.size(), [&] { sink += NamedAddress::split(value).address.size(); });
            // The regex is timed only at the shortest length, 10,000 repeats.
            if (length == 10'000u) {
                std::snprintf(name, sizeof name, "ICU regex, %zu x \"%s\"", length, piece);
                report(name, value.size(), [&] { sink += addressPattern.firstMatch(value).has_value(); });
            }
        }
    }
    std::printf("(checksum %zu)\n", sink);
    return 0;
}
