// tamber_bench.cpp - the changelog and app catalogue at their size limits: decoding, first paint,
// scrolling, the settings tab and the menu, and inline Markdown on hostile change texts.
#include "BenchTiming.hpp"

#include "TamberApps/AppsCache.hpp"
#include "TamberApps/AppsCatalog.hpp"
#include "TamberApps/AppsFeed.hpp"
#include "TamberApps/TamberAppsMenu.hpp"
#include "TamberApps/TamberAppsTab.hpp"
#include "TamberChangelog/ChangelogFeed.hpp"
#include "TamberChangelog/ChangelogView.hpp"
#include "TamberChangelog/InlineMarkdown.hpp"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using postlark::bench::Clock;
using postlark::bench::millisecondsOf;

/// The best of `runs` timings: the figure least disturbed by the other jobs on the machine.
double bestOf(int runs, const std::function<void()>& work) {
    // Starts above any real timing so the first run always replaces it; with `runs` of zero the
    // function returns 1e300 unchanged.
    double best = 1e300;
    for (int run = 0; run < runs; ++run)
        best = std::min(best, millisecondsOf(work));
    return best;
}

/// A changelog of about 2 MiB: versions with three sections of typical change texts.
std::string changelogDocument(std::size_t targetBytes, int& versions) {
    // The JSON is assembled by hand, one version object per pass: version "1.v", build v, a date
    // whose month and day digits come from v modulo 9, and three sections whose items mix bold,
    // code spans, a link and emphasis for the inline Markdown parser.
    std::string json = R"({"schema":1,"app":"postlark","versions":[)";
    versions = 0;
    // Appending stops while 800 bytes of room remain, which leaves space for the version just
    // added and the closing "]}" under targetBytes.
    while (json.size() + 800 < targetBytes) {
        // A comma goes before every version but the first, so the array stays valid JSON.
        if (versions)
            json += ",";
        const std::string v = std::to_string(versions);
        json +=
            R"({"version":"1.)" + v + R"(","build":)" + v + R"(,"date":"2024-0)" +
            std::to_string(versions % 9 + 1) + R"(-1)" + std::to_string(versions % 9) +
            R"(","sections":[)"
            R"({"name":"New","type":"new","items":["**Search** across every mailbox with `from:` and `tag:`",)"
            R"("A [guide](https://tarnwright.com/postlark/guide) for agents"]},)"
            R"({"name":"Improved","type":"improved","items":["Faster start-up with *large* stores",)"
            R"("The message list keeps its scroll position when new mail arrives, the search field keeps )"
            R"(its text across mailboxes, and the quality report explains each finding in a sentence )"
            R"(with a link to the rule it comes from"]},)"
            R"({"name":"Fixed","type":"fixed","items":["A crash when a message had no Date header",)"
            R"("Tags with spaces now sort correctly"]}]})";
        // The count goes back through the out parameter so main can print it next to the byte
        // size.
        ++versions;
    }
    return json + "]}";
}

/// A catalogue of about 1 MiB.
std::string catalogueDocument(std::size_t targetBytes, int& entries) {
    // Builds the same way as the changelog, one app object per pass, with a 300-byte margin per
    // entry.
    std::string json = R"({"schema":1,"apps":[)";
    entries = 0;
    while (json.size() + 300 < targetBytes) {
        if (entries)
            json += ",";
        const std::string n = std::to_string(entries);
        // Every field carries the entry number, so slugs, names and URLs differ across all
        // entries.
        json += R"({"slug":"app)" + n + R"(","name":"App )" + n + R"(","tagline":"Does one thing )" + n +
                R"( very well","description":"A longer description of app )" + n +
                R"(","url":"https://tarnwright.com/app)" + n +
                R"(","icon":"file:///none","color":"#2F6FDE"})";
        ++entries;
    }
    return json + "]}";
}

// Three passes, so events posted while the previous pass handled others are delivered too before
// timing resumes.
void processEvents() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    // Runs each job at once on the calling thread, so work the view hands to its pool happens
    // inside the timed calls.
    const tamber::PoolRunner inlinePool = [](std::function<void()> job) { job(); };

    int versions = 0;
    // 2 << 20 is 2,097,152 bytes.
    const std::string changelog = changelogDocument(2 << 20, versions);
    std::printf("changelog: %zu bytes, %d versions\n", changelog.size(), versions);
    std::printf("  decode: %.1f ms\n", bestOf(5, [&] { (void)tamber::ChangelogFeed::decode(changelog); }));
    const tamber::ChangelogFeed feed = *tamber::ChangelogFeed::decode(changelog).value;

    // firstPaint and complete keep the best of three runs; longestTurn keeps the worst turn seen
    // across all of them.
    double firstPaint = 1e300, complete = 1e300, longestTurn = 0;
    for (int run = 0; run < 3; ++run) {
        // A fresh view each run, so every run measures a first showFeed rather than a refresh.
        tamber::ChangelogView view(QUrl("http://127.0.0.1:1/"), inlinePool);
        view.resize(480, 560);
        // The widget counts as shown for layout and grab without a window appearing.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        // Events from show() are handled before the clock starts, so they are not counted.
        processEvents();
        const auto start = Clock::now();
        view.showFeed(feed);
        (void)view.grab(); // lays out and paints what is in view
        firstPaint =
            std::min(firstPaint, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // The rest of the document is built in later turns of the event loop; each turn is timed
        // on its own and the longest is kept.
        while (!view.isDocumentComplete())
            longestTurn = std::max(longestTurn, millisecondsOf([] { QCoreApplication::processEvents(); }));
        // Measured from the same start, so it includes the first paint.
        complete =
            std::min(complete, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // Scrolling and resizing are measured once, on the last run, after the whole document is
        // built.
        if (run == 2) {
            QScrollBar* bar = view.browser()->verticalScrollBar();
            const int steps = 60;
            const double scrolling = millisecondsOf([&] {
                for (int step = 1; step <= steps; ++step) {
                    // Multiplies before dividing: with a maximum of 60,000, step 1 sets 1,000 and
                    // step 60 sets 60,000, so the last frame ends at the bottom.
                    bar->setValue(bar->maximum() * step / steps);
                    (void)view.browser()->viewport()->grab();
                }
            });
            std::printf("  scroll: %.2f ms a frame (jumps over the whole document, %d frames)\n",
                        scrolling / steps, steps);
            // The scroll bar is still at its maximum from the loop above, so this resize happens
            // at the end of the document.
            const double resizeAtEnd = millisecondsOf([&] {
                view.resize(640, 560);
                processEvents();
                (void)view.grab();
            });
            // Back to the top; the widths 640 and 520 both differ from the previous width, so each
            // resize is a real change.
            bar->setValue(0);
            processEvents();
            const double resizeAtTop = millisecondsOf([&] {
                view.resize(520, 560);
                processEvents();
                (void)view.grab();
            });
            std::printf("  resize and repaint: %.1f ms at the top, %.1f ms at the end\n", resizeAtTop,
                        resizeAtEnd);
        }
    }
    std::printf("  until first paint: %.1f ms; whole document built: %.1f ms; longest turn of the event loop "
                "meanwhile: %.1f ms\n",
                firstPaint, complete, longestTurn);

    // 1 << 20 is 1,048,576 bytes.
    int entries = 0;
    const std::string catalogue = catalogueDocument(1 << 20, entries);
    std::printf("catalogue: %zu bytes, %d entries\n", catalogue.size(), entries);
    std::printf("  decode: %.1f ms\n", bestOf(5, [&] { (void)tamber::AppsFeed::decode(catalogue); }));
    // The temporary folder and the cache file in it are removed when main returns.
    QTemporaryDir folder;
    const QString cache = folder.filePath("tamber-apps.json");
    tamber::AppsCache::save(cache, catalogue);
    std::vector<std::function<void()>> parked;
    // Jobs are stored in `parked` and never run, so the timings cover only the synchronous work of
    // the catalog, tab and menu.
    const tamber::PoolRunner park = [&](std::function<void()> job) { parked.push_back(std::move(job)); };
    std::printf("  catalogue from the cache: %.1f ms\n", bestOf(3, [&] {
                    // The catalog is built and destroyed inside the timed lambda, so its teardown
                    // counts too.
                    tamber::AppsCatalog catalog({park, cache});
                }));
    // This one catalog is shared by the tab and menu timings below.
    tamber::AppsCatalog catalog({park, cache});
    std::printf("  show the tab until first paint: %.1f ms\n", bestOf(3, [&] {
                    // Like the catalog above, the tab is destroyed at the end of the lambda,
                    // inside the timing.
                    tamber::TamberAppsTab tab(catalog, "postlark", park);
                    tab.resize(560, 480);
                    tab.setAttribute(Qt::WA_DontShowOnScreen);
                    tab.show();
                    (void)tab.grab();
                }));
    std::printf("  build the menu: %.1f ms\n",
                bestOf(3, [&] { tamber::TamberAppsMenu menu(catalog, "postlark", "Other Apps"); }));

    std::printf("inline Markdown, hostile change texts of 120,000 characters:\n");
    // Each text comes to about 120,000 characters: 3 × 40,000, 5 × 24,000, 7 × 17,143 = 120,001,
    // 120,000 brackets, and 2 × 30,000 + 2 × 30,000.
    const std::vector<std::pair<const char*, QString>> hostile{
        {"unclosed emphasis", QString("*a ").repeated(40000)},
        {"unclosed links", QString("[a](x").repeated(24000)},
        {"unclosed titles", QString("[a](x \"").repeated(17143)},
        {"open brackets", QString("[").repeated(120000)},
        {"nested emphasis", QString("*_").repeated(30000) + QString("_*").repeated(30000)}};
    for (const auto& [name, text] : hostile)
        std::printf("  %s: %.1f ms\n", name, bestOf(3, [&] { (void)tamber::InlineMarkdown::parse(text); }));
    return 0;
}
