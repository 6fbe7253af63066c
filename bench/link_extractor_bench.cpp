// link_extractor_bench.cpp - link extraction throughput on a newsletter and on hostile HTML bodies.
#include "BenchMessages.hpp"

#include "agent/LinkExtractor.hpp"
#include "text/ICURegex.hpp"
#include "text/LinkTagScanner.hpp"

#include "../tests/RepeatedText.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace postlark;
using Clock = std::chrono::steady_clock;

constexpr int runs = 5;

/// About 200 KB of a typical marketing mail: tables of product blocks, each with an image, a
/// linked title, a price and a button, tracking parameters with entities, a footer of links.
std::string newsletter() {
    // The fixed seed gives the generated words the same sequence on every run.
    bench::detail::BenchRandom random(7);
    std::string html = "<!DOCTYPE html><html><head><style>td{padding:4px}</style></head><body>"
                       "<table width=\"100%\" cellpadding=\"0\">\r\n";
    // Blocks are appended until the HTML reaches 195 KiB; the footer then brings it to about 200
    // KB. Prices run from $10.99 to $99.99, since block % 90 is 0 to 89.
    for (int block = 0; html.size() < 195 * 1024; ++block) {
        const std::string id = std::to_string(block);
        html += "<tr><td class=\"product\"><a href=\"https://shop.example/p/" + id +
                "?utm_source=mail&amp;utm_medium=newsletter\"><img src=\"https://cdn.example/img/" + id +
                ".jpg\" width=\"120\" alt=\"" + bench::detail::words(random, 3) +
                "\"></a></td>\r\n<td><h3><a href='https://shop.example/p/" + id + "' style=\"color:#333\">" +
                bench::detail::words(random, 4) + "</a></h3><p>" + bench::detail::words(random, 30) +
                " &nbsp;<b>$" + std::to_string(10 + block % 90) +
                ".99</b></p><a href=\"https://shop.example/cart/add/" + id +
                "\" class=\"button\">Add to cart</a></td></tr>\r\n";
    }
    html += "</table><p><a href=\"https://shop.example/unsubscribe?u={{user}}\">Unsubscribe</a> | "
            "<a href=\"mailto:help@shop.example\">Help</a> | <img src=\"cid:logo\"></p></body></html>\r\n";
    return html;
}

using testing_support::repeatedTo;

/// Best of `runs` timings of `work`, in seconds.
double bestSeconds(const std::function<std::size_t()>& work, std::size_t& result) {
    // Keeps the fastest of the runs. result holds the count from the last run.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        result = work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void report(const char* name, const std::string& html) {
    std::size_t links = 0;
    const double seconds = bestSeconds([&] { return LinkExtractor::htmlLinks(html, true).size(); }, links);
    // Sizes are in MiB, so the MB/s column is MiB per second of the best run.
    const double megabytes = static_cast<double>(html.size()) / (1024.0 * 1024.0);
    std::printf("%-28s %8.2f MB %9.2f ms %9.1f MB/s %7zu links\n", name, megabytes, seconds * 1e3,
                megabytes / seconds, links);
}

} // namespace

int main() {
    std::printf("LinkExtractor::htmlLinks (anchors and images), best of %d runs\n", runs);
    const std::string mail = newsletter();
    report("newsletter 200 KB", mail);

    // The same newsletter through ICU's engine, for comparison on ordinary mail.
    {
        // Both patterns are compiled once, outside the timed work. The count sums anchor matches
        // and image matches.
        static const ICURegex anchors(LinkTagScanner::anchorPattern, UREGEX_CASE_INSENSITIVE | UREGEX_DOTALL);
        static const ICURegex images(LinkTagScanner::imagePattern, UREGEX_CASE_INSENSITIVE | UREGEX_DOTALL);
        std::size_t matches = 0;
        const double seconds = bestSeconds(
            [&] { return anchors.findAll(mail).size() + images.findAll(mail).size(); }, matches);
        std::printf("%-28s %8.2f MB %9.2f ms %9.1f MB/s %7zu matches\n", "newsletter 200 KB (ICU)",
                    static_cast<double>(mail.size()) / (1024.0 * 1024.0), seconds * 1e3,
                    static_cast<double>(mail.size()) / (1024.0 * 1024.0) / seconds, matches);
    }

    const std::pair<const char*, std::string_view> hostile[] = {
        {"unclosed anchors", "<a href=\"https://x.example\">t "},
        {"\"<a \" without \">\"", "<a "},
        {"\"<img \"", "<img "},
        {"href=\" unclosed", "<a href=\""},
    };
    // Each of the 4 pieces is repeated to 1, 2, 4 and 7 MiB, giving 16 rows that show how the time
    // grows with size.
    for (const auto& [name, piece] : hostile) {
        for (std::size_t megabytes : {1, 2, 4, 7}) {
            const std::string label = std::string(name) + " " + std::to_string(megabytes) + " MB";
            report(label.c_str(), repeatedTo(piece, megabytes * 1024 * 1024));
        }
    }
    return 0;
}
