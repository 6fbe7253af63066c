// AppsCatalogTest.cpp - the shared catalogue: cache, downloads, failures and the feed address.
#include "TamberApps/AppsCatalog.hpp"
#include "TamberApps/AppsCache.hpp"

#include "support/LocalHTTPServer.hpp"
#include "support/TamberTestSupport.hpp"
#include "support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <fstream>
#include <sstream>

namespace {

using postlark::LocalHTTPServer;
using postlark::testing::DeferredPool;
using postlark::testing::inlinePool;
using postlark::testing::processEventsUntil;
using postlark::testing::TemporaryDirectory;
using tamber::AppsCatalog;

// Written to the cache before a catalogue is built, so the rows with a cache expect its one slug
// both before the refresh and after a failed download.
const std::string cachedCatalogue =
    R"({"schema":1,"apps":[{"slug":"quill","name":"Quill","url":"https://tarnwright.com/quill"}]})";
// Served with status 500 and an unknown key: still a success, cached as received.
const std::string servedCatalogue = R"({"schema":2,"new":true,"apps":[
    {"slug":"postlark","name":"Postlark","url":"https://tarnwright.com/postlark"},
    {"slug":"quill","name":"Quill","url":"https://tarnwright.com/quill"},
    {"slug":"ledger","name":"Ledger","url":"https://tarnwright.com/ledger","tagline":"Books"}]})";

// A file that cannot be opened gives an empty stream and so "", which is what a case that never
// had a cache and never downloaded expects to read back.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Keeps the entries' order, so a comparison checks order as well as content.
QStringList slugs(const std::vector<tamber::AppsFeed::Entry>& entries) {
    QStringList out;
    for (const auto& entry : entries)
        out.append(entry.slug);
    return out;
}

// The good address answers 500 with a decodable catalogue and the bad one answers 200 with HTML,
// so the tests show that the outcome follows whether the body decodes and not the status code.
struct CatalogueServer {
    LocalHTTPServer server{[](const LocalHTTPServer::Request& request) {
        if (request.target == "/apps.json")
            return LocalHTTPServer::Reply::withStatus(500, servedCatalogue);
        return LocalHTTPServer::Reply::withStatus(200, "<html>maintenance</html>");
    }};
    QUrl good() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/apps.json").arg(server.port())); }
    QUrl bad() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/broken").arg(server.port())); }
};

// One case: whether a cache exists beforehand, whether the good or the bad address is fetched, and
// the apps, error and count of appsChanged signals expected once the refresh has finished.
struct StateRow {
    const char* name;
    bool cached;
    bool downloadSucceeds;
    QStringList apps;
    bool hasError;
    int appsChanges;
};

// Lets the test framework print the row's name in messages instead of the struct's bytes.
void PrintTo(const StateRow& row, std::ostream* out) {
    *out << row.name;
}

class AppsCatalogStateTest : public ::testing::TestWithParam<StateRow> {};

TEST_P(AppsCatalogStateTest, RefreshOutcome) {
    const StateRow& row = GetParam();
    TemporaryDirectory folder;
    const std::filesystem::path cache = folder.path() / "org.postlark.Postlark" / "tamber-apps.json";
    if (row.cached)
        tamber::AppsCache::save(QString::fromStdString(cache.string()), cachedCatalogue);
    CatalogueServer server;
    AppsCatalog catalog({inlinePool(), QString::fromStdString(cache.string())});
    // Before any refresh the list comes from the cache alone, and hasLoaded stays false because
    // only a finished download counts as loaded.
    EXPECT_EQ(slugs(catalog.apps()), row.cached ? QStringList{"quill"} : QStringList{});
    EXPECT_FALSE(catalog.hasLoaded());
    QSignalSpy appsChanged(&catalog, &AppsCatalog::appsChanged);
    QSignalSpy errorChanged(&catalog, &AppsCatalog::loadErrorChanged);

    bool done = false;
    catalog.refresh(row.downloadSucceeds ? server.good() : server.bad(), [&] { done = true; });
    // The refresh finishes through its callback, so the event loop runs until that callback has
    // set done.
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_FALSE(catalog.isLoading());
    EXPECT_EQ(catalog.hasLoaded(), row.downloadSucceeds);
    EXPECT_EQ(slugs(catalog.apps()), row.apps);
    EXPECT_EQ(catalog.loadError().has_value(), row.hasError);
    if (row.hasError) {
        EXPECT_TRUE(catalog.loadError()->startsWith("The document is not valid JSON"));
    }
    // A success emits appsChanged once even when a cache was already shown, and a failure emits
    // nothing because the cached list stays as it was.
    EXPECT_EQ(appsChanged.count(), row.appsChanges);
    EXPECT_EQ(errorChanged.count(), row.hasError ? 1 : 0);
    // After a success the file holds the served bytes as received, with schema 2 and the unknown
    // key kept. After a failure it holds the earlier cache, or nothing if there was none.
    const std::string expectedCache = row.downloadSucceeds ? servedCatalogue
                                      : row.cached         ? cachedCatalogue
                                                           : "";
    EXPECT_EQ(readFile(cache), expectedCache);
}

// The four combinations of cache and download outcome. With a cache, a failed download keeps the
// cached app and reports no load error; without one, the same failure leaves no apps and sets an
// error.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, AppsCatalogStateTest,
    ::testing::Values(StateRow{"NoCacheSuccess", false, true, {"postlark", "quill", "ledger"}, false, 1},
                      StateRow{"NoCacheFailure", false, false, {}, true, 0},
                      StateRow{"CacheSuccess", true, true, {"postlark", "quill", "ledger"}, false, 1},
                      StateRow{"CacheFailure", true, false, {"quill"}, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty cache path runs the catalogue without a cache file. A failure sets loadError, and the
// next successful refresh clears it and shows all three served apps.
TEST(AppsCatalogTest, ErrorClearsOnTheNextSuccess) {
    CatalogueServer server;
    AppsCatalog catalog({inlinePool(), {}});
    bool done = false;
    catalog.refresh(server.bad(), [&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    ASSERT_TRUE(catalog.loadError().has_value());
    done = false;
    catalog.refresh(server.good(), [&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_FALSE(catalog.loadError().has_value());
    EXPECT_EQ(catalog.apps().size(), 3u);
}

// While a download is under way, a second refresh and a loadIfNeeded queue no job and call back at
// once, which gives 2. The first caller's callback runs only once the deferred job has run. After
// a success, loadIfNeeded queues nothing and still calls back, whereas refresh always starts a new
// download.
TEST(AppsCatalogTest, OneDownloadAtATimeAndLoadIfNeededOnlyUntilASuccess) {
    CatalogueServer server;
    DeferredPool pool;
    AppsCatalog catalog({pool.runner(), {}});
    int finished = 0;
    catalog.refresh(server.good(), [&] { ++finished; });
    EXPECT_TRUE(catalog.isLoading());
    catalog.refresh(server.good(), [&] { ++finished; });
    catalog.loadIfNeeded(server.good(), [&] { ++finished; });
    EXPECT_EQ(pool.jobs.size(), 1u);
    EXPECT_EQ(finished, 2); // the calls that found a download under way return at once
    pool.runAll();
    ASSERT_TRUE(processEventsUntil([&] { return finished == 3; }));
    EXPECT_TRUE(catalog.hasLoaded());

    catalog.loadIfNeeded(server.good(), [&] { ++finished; });
    EXPECT_TRUE(pool.jobs.empty());
    EXPECT_EQ(finished, 4);
    catalog.refresh(server.good());
    EXPECT_EQ(pool.jobs.size(), 1u);
    pool.runAll();
    ASSERT_TRUE(processEventsUntil([&] { return !catalog.isLoading(); }));
}

// A cancel flag that is already true makes the download fail with the cancel message, and nothing
// is loaded.
TEST(AppsCatalogTest, CancelledDownloadIsAFailure) {
    CatalogueServer server;
    AppsCatalog catalog({inlinePool(), {}});
    bool done = false;
    catalog.refresh(
        server.good(), [&] { done = true; }, std::make_shared<std::atomic<bool>>(true));
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(catalog.loadError(), QString("The download was cancelled."));
    EXPECT_FALSE(catalog.hasLoaded());
}

TEST(AppsCatalogTest, OversizedOrBrokenCacheCountsAsNone) {
    TemporaryDirectory folder;
    const QString cache = QString::fromStdString((folder.path() / "tamber-apps.json").string());
    std::string padded = cachedCatalogue;
    // The spaces go just before the closing brace, so the document stays valid JSON and only its
    // size, at more than maxBytes, makes the cache count as none.
    padded.insert(padded.size() - 1, std::string(tamber::AppsCache::maxBytes, ' '));
    tamber::AppsCache::save(cache, padded);
    EXPECT_TRUE(AppsCatalog({inlinePool(), cache}).apps().empty());
    // A document without an apps list is also treated as no cache.
    tamber::AppsCache::save(cache, "{\"schema\":1}");
    EXPECT_TRUE(AppsCatalog({inlinePool(), cache}).apps().empty());
    tamber::AppsCache::save(cache, cachedCatalogue);
    EXPECT_EQ(AppsCatalog({inlinePool(), cache}).apps().size(), 1u);
}

// Slugs that match the host in any letter case are dropped, every duplicate included, and the rest
// keep their order; an empty catalogue gives an empty list.
TEST(AppsCatalogTest, AppsExcludingDropsTheHostInAnyCase) {
    TemporaryDirectory folder;
    const QString cache = QString::fromStdString((folder.path() / "tamber-apps.json").string());
    tamber::AppsCache::save(cache, R"({"schema":1,"apps":[
        {"slug":"PostLark","name":"A","url":"https://a.b"},{"slug":"quill","name":"Q","url":"https://a.b"},
        {"slug":"postlark","name":"B","url":"https://a.b"},{"slug":"ledger","name":"L","url":"https://a.b"}]})");
    AppsCatalog catalog({inlinePool(), cache});
    EXPECT_EQ(slugs(catalog.appsExcluding("postlark")), (QStringList{"quill", "ledger"}));
    EXPECT_EQ(slugs(catalog.appsExcluding("POSTLARK")), (QStringList{"quill", "ledger"}));
    EXPECT_TRUE(AppsCatalog({inlinePool(), {}}).appsExcluding("postlark").empty());
}

TEST(AppsCatalogTest, FeedAddressFromTheEnvironment) {
    // A null, empty or unparseable value gives the built-in https address ending in /apps.json,
    // and a valid value is taken as it is.
    const QUrl site = AppsCatalog::feedURLFor(nullptr);
    EXPECT_EQ(site.path(), "/apps.json");
    EXPECT_EQ(site.scheme(), "https");
    EXPECT_EQ(AppsCatalog::feedURLFor(""), site);
    EXPECT_EQ(AppsCatalog::feedURLFor("http://exa mple"), site);
    EXPECT_EQ(AppsCatalog::feedURLFor("http://127.0.0.1:9/apps.json"), QUrl("http://127.0.0.1:9/apps.json"));

    // Another scheme is used as given, then refused by the fetcher: a load error, nothing read.
    AppsCatalog catalog({inlinePool(), {}});
    bool done = false;
    // feedURLFor accepts a file address unchanged, and it is the refresh that turns it away with a
    // load error.
    catalog.refresh(AppsCatalog::feedURLFor("file:///etc/passwd"), [&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(catalog.loadError(), QString("The address does not use http or https."));
}

// The default file is XDG_CACHE_HOME/identifier/tamber-apps.json, and an empty identifier is
// replaced by a fallback that ends in ".tamber".
TEST(AppsCacheTest, DefaultFileFollowsXDGCacheHome) {
    TemporaryDirectory folder;
    folder.pointXDGFoldersHere();
    const QString caches = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"));
    EXPECT_EQ(tamber::AppsCache::defaultFile("org.postlark.Postlark"),
              caches + "/org.postlark.Postlark/tamber-apps.json");
    EXPECT_TRUE(tamber::AppsCache::fallbackIdentifier().endsWith(".tamber"));
    EXPECT_EQ(tamber::AppsCache::defaultFile(""),
              caches + "/" + tamber::AppsCache::fallbackIdentifier() + "/tamber-apps.json");
}

} // namespace
