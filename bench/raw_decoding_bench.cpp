// raw_decoding_bench.cpp - the Raw pane's quoted-printable decoding of 50 MiB sources of several shapes.
#include "model/QuotedPrintableBodies.hpp"

#include "BenchTiming.hpp"

#include "../tests/RepeatedText.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using namespace postlark;

// Decodes `source` under best-of timing; `sink` keeps the result in use, and "(empty result)"
// flags a decode that returned nothing every time.
void report(const char* name, const std::string& source) {
    std::size_t sink = 0;
    const double ms =
        bench::bestMillisecondsOf([&] { sink += QuotedPrintableBodies::decode(source).size(); });
    std::printf("%-52s %10zu bytes %8.1f ms %8.1f MB/s\n", name, source.size(), ms, source.size() / 1e3 / ms);
    if (sink == 0)
        std::printf("(empty result)\n");
}

} // namespace

int main() {
    using testing_support::repeatedTo;
    // 50 MiB, or 52,428,800 bytes, which each source is repeated up to.
    const std::size_t mail = 50 * 1024 * 1024;
    const std::string multipart =
        "Content-Type: multipart/alternative; boundary=\"===============8676==\"\r\n\r\n";
    const std::string qpHead =
        "Content-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";

    // Each line is 72 letters, an escaped "=3D" and a soft line break, repeated to 50 MiB.
    report("one quoted-printable body", qpHead + repeatedTo(std::string(72, 'a') + "=3D=\r\n", mail));
    report("one base64 part in a multipart",
           multipart + "--===============8676==\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
               repeatedTo(std::string(76, 'Q') + "\r\n", mail));
    // Each part holds 4096 bytes of escaped text, and parts follow each other up to 50 MiB.
    report("quoted-printable parts of 4 KiB",
           multipart + repeatedTo("--===============8676==\r\n" + qpHead +
                                      repeatedTo("caf=C3=A9 =\r\n", 4096) + "\r\n",
                                  mail));
    // Every line looks like a delimiter of the 64 open multiparts and is none of them.
    std::string nested;
    // Opens one multipart level per allowed depth, each with its own boundary number and
    // delimiter; the body lines below use boundary 99 with a trailing "x", which no level
    // declares.
    for (std::size_t depth = 0; depth < QuotedPrintableBodies::maximumDepth; ++depth)
        nested += "Content-Type: multipart/mixed; boundary=\"===============" + std::to_string(depth) +
                  "==\"\r\n\r\n--===============" + std::to_string(depth) + "==\r\n";
    report("near-delimiter lines under 64 open multiparts",
           nested + qpHead + repeatedTo("--===============99==x\r\n", mail));
    // Header lines with no blank line after them, so the header block never ends.
    report("a header block without end", repeatedTo("X-Filler: " + std::string(60, 'h') + "\r\n", mail));
    return 0;
}
