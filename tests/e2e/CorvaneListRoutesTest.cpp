// CorvaneListRoutesTest.cpp - the compatibility list, read-state, deletion, tag-list, info and search
// routes over a real socket, their store failures and concurrent changes to one message.
#include "CorvaneExchange.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace postlark::testing {
namespace {

using json = nlohmann::json;

// Each message renders as its name, then "*" when read, then its tags in parentheses. A carries
// "alpha" and C carries "ALPHA", which differ only in case.
const std::string initial = "A(alpha) B(Beta,urgent) C*(ALPHA) T(trashonly)";
// This is the tag list every page ends with. The two spellings of alpha appear once, as ALPHA, and
// T's "trashonly" is absent, so tags held only in the Trash are not listed.
const std::string allTags = "tags=ALPHA,Beta,urgent";

/// A and B unread in the inbox, C read in another mailbox and the newest, T unread in the Trash.
/// Pages are rendered as "count=.. start=.. total=.. unread=.. matches=count/unread [names] tags=..".
class CorvaneListRoutes : public CorvaneExchangeFixture {
protected:
    // The times 1000, 2000, 4000 and 3000 make the newest-first order C, T, B, A. Pages therefore
    // list "C* B A" once the Trash is left out. The messages are placed and the state is asserted
    // before startServer, so the server starts on a known store.
    void SetUp() override {
        CorvaneExchangeFixture::SetUp();
        place("A", rawMessage("Alpha invoice", "first text"), 1000, false, {"alpha"});
        place("B", rawMessage("Beta receipt", "second text"), 2000, false, {"Beta", "urgent"});
        place("C", rawMessage("Gamma invoice", "third text"), 4000, true, {"ALPHA"}, false, "signup");
        place("T", rawMessage("Trashed invoice", "fourth text"), 3000, false, {"trashonly"}, true);
        ASSERT_EQ(state(), initial);
        startServer();
    }

    // Only answers that parse to an object with a "messages" key are rendered as pages. Errors,
    // "ok" and the tag array come back as their raw body. For example, a page holding C then B
    // renders "[C* B]", because C's summary has Read true.
    std::string render(const HTTPTestResponse& response) const override {
        // With exceptions off, a body that is not JSON parses to a discarded value, which is not
        // an object, so the raw-body branch takes it.
        json page = json::parse(response.body, nullptr, false);
        if (!page.is_object() || !page.contains("messages"))
            return response.body;
        std::string text = "count=" + page["count"].dump() + " start=" + page["start"].dump() +
                           " total=" + page["total"].dump() + " unread=" + page["unread"].dump() +
                           " matches=" + page["messages_count"].dump() + "/" +
                           page["messages_unread"].dump() + " [";
        for (std::size_t i = 0; i < page["messages"].size(); ++i) {
            const json& summary = page["messages"][i];
            // nameOf turns the message ID in the summary back into the fixture name. A "*" marks
            // each summary whose Read is true.
            text += (i ? " " : "") + nameOf(summary["ID"].get<std::string>()) + (summary["Read"] ? "*" : "");
        }
        text += "] tags=";
        for (std::size_t i = 0; i < page["tags"].size(); ++i)
            text += (i ? "," : "") + page["tags"][i].get<std::string>();
        return text;
    }
};

// This joins the seeded fixture with an Exchange parameter. Each INSTANTIATE_TEST_SUITE_P below
// runs AnswerAndEffect once per Exchange, each against a freshly seeded store.
class CorvaneListExchanges : public CorvaneListRoutes, public ::testing::WithParamInterface<Exchange> {};

TEST_P(CorvaneListExchanges, AnswerAndEffect) {
    check(GetParam());
}

// This builds the expected rendering of a page. For example, page("count=1 start=1 " + all3, "B")
// gives "count=1 start=1 total=3 unread=2 matches=3/2 [B] tags=ALPHA,Beta,urgent".
std::string page(const std::string& counts, const std::string& names) {
    return counts + " [" + names + "] " + allTags;
}

// total and unread count the three messages outside the Trash, of which A and B are unread. With
// no filter the matches are the same three, so the result is 3/2.
const std::string all3 = "total=3 unread=2 matches=3/2";
// "invoice" matches A and C outside the Trash, since T's match lies in the Trash. That gives 2
// matches, 1 of them unread (A), while total and unread stay store-wide at 3/2.
const std::string invoices = "total=3 unread=2 matches=2/1";
// A read-all request reaches A, B and C, while T in the Trash stays unread.
const std::string allRead = "A*(alpha) B*(Beta,urgent) C*(ALPHA) T(trashonly)";
// This is what is left after deleting without IDs or search: A, B and C are gone, so the trailing
// count of 3 matches them.
const std::string onlyTrash = "T(trashonly)";

// Traced cases: start=1&limit=1 returns only B. start=100 is echoed back with count 0. limit=0
// means no limit, so from start 1 it gives B and A. A negative limit is treated like no limit
// given. The unparsable start "1x" falls back to 0.
INSTANTIATE_TEST_SUITE_P(
    MessageList, CorvaneListExchanges,
    ::testing::Values(Exchange{"Default", "GET", "/api/v1/messages", "", 200, jsonType,
                               page("count=3 start=0 " + all3, "C* B A")},
                      Exchange{"SecondPage", "GET", "/api/v1/messages?start=1&limit=1", "", 200, jsonType,
                               page("count=1 start=1 " + all3, "B")},
                      Exchange{"StartPastEndIsEchoed", "GET", "/api/v1/messages?start=100", "", 200, jsonType,
                               page("count=0 start=100 " + all3, "")},
                      Exchange{"UnlimitedFromOne", "GET", "/api/v1/messages?start=1&limit=0", "", 200,
                               jsonType, page("count=2 start=1 " + all3, "B A")},
                      Exchange{"NegativeLimitIsDefault", "GET", "/api/v1/messages?limit=-1", "", 200,
                               jsonType, page("count=3 start=0 " + all3, "C* B A")},
                      Exchange{"InvalidStartIsZero", "GET", "/api/v1/messages?start=1x", "", 200, jsonType,
                               page("count=3 start=0 " + all3, "C* B A")},
                      Exchange{"TagList", "GET", "/api/v1/tags", "", 200, jsonType,
                               R"(["ALPHA","Beta","urgent"])"}),
    exchangeName);

// Without IDs, or with an empty IDs list, every message outside the Trash is marked. "latest"
// resolves to the newest message, C, and a missing Read counts as false, so C turns unread.
// Unknown IDs are skipped, while an ID still reaches T in the Trash. A non-blank Search overrides
// IDs, and "in:trash" widens it to T. A Search that is only whitespace is ignored. Bodies that are
// empty, not JSON, or carry Read as a string answer 400.
INSTANTIATE_TEST_SUITE_P(
    ReadState, CorvaneListExchanges,
    ::testing::Values(Exchange{"AllWithoutIDs",
                               "PUT",
                               "/api/v1/messages",
                               R"({"Read":true})",
                               200,
                               textType,
                               "ok",
                               {},
                               1,
                               allRead},
                      Exchange{"AllWithEmptyIDs",
                               "PUT",
                               "/api/v1/messages",
                               R"({"IDs":[],"Read":true})",
                               200,
                               textType,
                               "ok",
                               {},
                               1,
                               allRead},
                      Exchange{"LatestWithoutReadMarksUnread",
                               "PUT",
                               "/api/v1/messages",
                               R"({"IDs":["latest"]})",
                               200,
                               textType,
                               "ok",
                               {},
                               1,
                               "A(alpha) B(Beta,urgent) C(ALPHA) T(trashonly)"},
                      Exchange{"IDsSkipUnknownAndReachTheTrash",
                               "PUT",
                               "/api/v1/messages",
                               R"({"IDs":["{a}","nope","{T}"],"Read":true})",
                               200,
                               textType,
                               "ok",
                               {},
                               1,
                               "A*(alpha) B(Beta,urgent) C*(ALPHA) T*(trashonly)"},
                      Exchange{"AlreadyInStateAnnouncesNothing", "PUT", "/api/v1/messages",
                               R"({"IDs":["{C}"],"Read":true})", 200, textType, "ok"},
                      Exchange{"SearchBeatsIDs",
                               "PUT",
                               "/api/v1/messages",
                               R"({"Search":"invoice","IDs":["{B}"],"Read":true})",
                               200,
                               textType,
                               "ok",
                               {},
                               1,
                               "A*(alpha) B(Beta,urgent) C*(ALPHA) T(trashonly)"},
                      Exchange{"SearchInTheTrash",
                               "PUT",
                               "/api/v1/messages",
                               R"({"Search":"in:trash trashed","Read":true})",
                               200,
                               textType,
                               "ok",
                               {},
                               1,
                               "A(alpha) B(Beta,urgent) C*(ALPHA) T*(trashonly)"},
                      Exchange{"BlankSearchFallsBackToIDs",
                               "PUT",
                               "/api/v1/messages",
                               R"({"Search":" \n ","IDs":["{B}"],"Read":true})",
                               200,
                               textType,
                               "ok",
                               {},
                               1,
                               "A(alpha) B*(Beta,urgent) C*(ALPHA) T(trashonly)"},
                      Exchange{"BlankSearchWithoutIDsTakesAll",
                               "PUT",
                               "/api/v1/messages",
                               R"({"Search":"  ","Read":true})",
                               200,
                               textType,
                               "ok",
                               {},
                               1,
                               allRead},
                      Exchange{"EmptyBody", "PUT", "/api/v1/messages", "", 400, textType, "EOF"},
                      Exchange{"NotJSON", "PUT", "/api/v1/messages", "{", 400, textType,
                               "invalid request body"},
                      Exchange{"ReadAsText", "PUT", "/api/v1/messages", R"({"Read":"true"})", 400, textType,
                               "invalid request body"}),
    exchangeName);

// An empty body, "{}" and an empty IDs list all delete A, B and C, leaving T, and the count is 3.
// By ID, even a Trash message can be deleted. Only-unknown IDs answer "ok" and change nothing.
// "{A}" and "{a}" name the same message, so one deletion is counted. A JSON array body is refused
// with 400.
INSTANTIATE_TEST_SUITE_P(
    Deletion, CorvaneListExchanges,
    ::testing::Values(
        Exchange{"EmptyBodyDeletesAllOutsideTheTrash",
                 "DELETE",
                 "/api/v1/messages",
                 "",
                 200,
                 textType,
                 "ok",
                 {},
                 1,
                 onlyTrash,
                 3},
        Exchange{"EmptyObject", "DELETE", "/api/v1/messages", "{}", 200, textType, "ok", {}, 1, onlyTrash, 3},
        Exchange{"EmptyIDs",
                 "DELETE",
                 "/api/v1/messages",
                 R"({"IDs":[]})",
                 200,
                 textType,
                 "ok",
                 {},
                 1,
                 onlyTrash,
                 3},
        Exchange{"TrashedByID",
                 "DELETE",
                 "/api/v1/messages",
                 R"({"IDs":["{t}"]})",
                 200,
                 textType,
                 "ok",
                 {},
                 1,
                 "A(alpha) B(Beta,urgent) C*(ALPHA)",
                 1},
        Exchange{"UnknownOnly", "DELETE", "/api/v1/messages",
                 R"({"IDs":["nope","0F6C1E2A-ABCD-4000-8000-00000000000A"]})", 200, textType, "ok"},
        Exchange{"SameMessageTwiceCountsOnce",
                 "DELETE",
                 "/api/v1/messages",
                 R"({"IDs":["{A}","{a}"]})",
                 200,
                 textType,
                 "ok",
                 {},
                 1,
                 "B(Beta,urgent) C*(ALPHA) T(trashonly)",
                 1},
        Exchange{"ArrayBody", "DELETE", "/api/v1/messages", "[]", 400, textType, "invalid request body"}),
    exchangeName);

// Unlike read-state, tagging without IDs or with empty IDs touches nothing. "latest" with no Tags
// clears C's tags. In Normalised, "beta" is dropped as a case-insensitive duplicate of "Beta" and
// the rest render as alpha,Beta. In TrashAndUnknown, "x y!" loses its "!" and a Trash message can
// be tagged. An IDs value that is not a list answers 400.
INSTANTIATE_TEST_SUITE_P(
    SetTags, CorvaneListExchanges,
    ::testing::Values(Exchange{"WithoutIDsChangesNothing", "PUT", "/api/v1/tags", R"({"Tags":["x"]})", 200,
                               textType, "ok"},
                      Exchange{"EmptyIDsChangeNothing", "PUT", "/api/v1/tags", R"({"IDs":[],"Tags":["x"]})",
                               200, textType, "ok"},
                      Exchange{"LatestWithoutTagsIsCleared",
                               "PUT",
                               "/api/v1/tags",
                               R"({"IDs":["latest"]})",
                               200,
                               textType,
                               "ok",
                               {},
                               1,
                               "A(alpha) B(Beta,urgent) C* T(trashonly)"},
                      Exchange{"Normalised",
                               "PUT",
                               "/api/v1/tags",
                               R"({"IDs":["{B}"],"Tags":["Beta","alpha","beta"]})",
                               200,
                               textType,
                               "ok",
                               {},
                               1,
                               "A(alpha) B(alpha,Beta) C*(ALPHA) T(trashonly)"},
                      Exchange{"UnchangedAnnouncesNothing", "PUT", "/api/v1/tags",
                               R"({"IDs":["{A}"],"Tags":["alpha"]})", 200, textType, "ok"},
                      Exchange{"TrashAndUnknown",
                               "PUT",
                               "/api/v1/tags",
                               R"({"IDs":["nope","{T}"],"Tags":["x y!"]})",
                               200,
                               textType,
                               "ok",
                               {},
                               1,
                               "A(alpha) B(Beta,urgent) C*(ALPHA) T(x y)"},
                      Exchange{"EmptyBody", "PUT", "/api/v1/tags", "", 400, textType, "EOF"},
                      Exchange{"IDsNotAList", "PUT", "/api/v1/tags", R"({"IDs":"x"})", 400, textType,
                               "invalid request body"}),
    exchangeName);

// A missing or blank query lists everything outside the Trash. "in:trash" adds T to the list and
// to the match counts (4/3), but not to total and unread (3/2). The match counts cover all pages:
// with limit=1 they stay 2/1. A "+" decodes to a space, so "first invoice" must match both words
// and only A does, while "%2B" stays a literal plus and matches nothing. Deleting needs a
// non-blank query. A term the search drops, such as before:nodate, leaves an empty filter that
// deletes A, B and C. "in:trash" deletes all four.
INSTANTIATE_TEST_SUITE_P(
    Search, CorvaneListExchanges,
    ::testing::Values(Exchange{"NoQueryFindsAllOutsideTheTrash", "GET", "/api/v1/search", "", 200, jsonType,
                               page("count=3 start=0 " + all3, "C* B A")},
                      Exchange{"Term", "GET", "/api/v1/search?query=invoice", "", 200, jsonType,
                               page("count=2 start=0 " + invoices, "C* A")},
                      Exchange{"TrashMixedInButNotCounted", "GET", "/api/v1/search?query=in:trash", "", 200,
                               jsonType, page("count=4 start=0 total=3 unread=2 matches=4/3", "C* T B A")},
                      Exchange{"StartPastTheMatches", "GET", "/api/v1/search?query=invoice&start=5", "", 200,
                               jsonType, page("count=0 start=5 " + invoices, "")},
                      Exchange{"UnreadCountedOverAllPages", "GET", "/api/v1/search?query=invoice&limit=1", "",
                               200, jsonType, page("count=1 start=0 " + invoices, "C*")},
                      Exchange{"UnlimitedFromOne", "GET", "/api/v1/search?query=invoice&start=1&limit=0", "",
                               200, jsonType, page("count=1 start=1 " + invoices, "A")},
                      Exchange{"PlusIsSpace", "GET", "/api/v1/search?query=first+invoice", "", 200, jsonType,
                               page("count=1 start=0 total=3 unread=2 matches=1/1", "A")},
                      Exchange{"EscapedSpace", "GET", "/api/v1/search?query=first%20invoice", "", 200,
                               jsonType, page("count=1 start=0 total=3 unread=2 matches=1/1", "A")},
                      Exchange{"EscapedPlusIsAPlusSign", "GET", "/api/v1/search?query=first%2Binvoice", "",
                               200, jsonType, page("count=0 start=0 total=3 unread=2 matches=0/0", "")},
                      Exchange{"LonePlusIsBlank", "GET", "/api/v1/search?query=+", "", 200, jsonType,
                               page("count=3 start=0 " + all3, "C* B A")},
                      Exchange{"LoneEscapedPlus", "GET", "/api/v1/search?query=%2B", "", 200, jsonType,
                               page("count=0 start=0 total=3 unread=2 matches=0/0", "")},
                      Exchange{"DeleteLonePlusIsBlank", "DELETE", "/api/v1/search?query=+", "", 400, textType,
                               "Error: no search query"},
                      Exchange{"DeleteBlankQuery", "DELETE", "/api/v1/search?query=%20%20", "", 400, textType,
                               "Error: no search query"},
                      Exchange{"DeleteWithoutQuery", "DELETE", "/api/v1/search", "", 400, textType,
                               "Error: no search query"},
                      Exchange{"DeleteNoMatch", "DELETE", "/api/v1/search?query=nomatchanywhere", "", 200,
                               textType, "ok"},
                      Exchange{"DeleteTerm",
                               "DELETE",
                               "/api/v1/search?query=invoice",
                               "",
                               200,
                               textType,
                               "ok",
                               {},
                               1,
                               "B(Beta,urgent) T(trashonly)",
                               2},
                      Exchange{"DeleteDroppedTermTakesAll",
                               "DELETE",
                               "/api/v1/search?query=before:nodate",
                               "",
                               200,
                               textType,
                               "ok",
                               {},
                               1,
                               onlyTrash,
                               3},
                      Exchange{"DeleteTrashToo",
                               "DELETE",
                               "/api/v1/search?query=in:trash",
                               "",
                               200,
                               textType,
                               "ok",
                               {},
                               1,
                               "",
                               4}),
    exchangeName);

// MARK: - Info and summaries

TEST_F(CorvaneListRoutes, InfoReportsTheStoreAndTheSession) {
    // The stored sizes are summed to get the expected DatabaseSize. SMTPAcceptedSize is expected
    // to equal the same sum, and SMTPAccepted is 4, counting every placed message including T.
    std::int64_t bytes = 0;
    for (const MessagePtr& message : storage->allMessages(true))
        bytes += message->size.value_or(0);
    // A zero sum would let the size checks pass trivially.
    ASSERT_GT(bytes, 0);

    json reported = info();
    const json stats = reported["RuntimeStats"];
    // The stats are taken out so the rest can be compared exactly. Memory and Uptime vary from run
    // to run and are checked by range instead.
    reported.erase("RuntimeStats");
    // Messages and Unread are 3 and 2, leaving out T. The ALPHA count of 2 merges A's "alpha" and
    // C's "ALPHA".
    EXPECT_EQ(reported, (json{{"Database", storage->rootPath().string()},
                              {"DatabaseSize", bytes},
                              {"LatestVersion", "disabled"},
                              {"Messages", 3},
                              {"Tags", {{"ALPHA", 2}, {"Beta", 1}, {"urgent", 1}}},
                              {"Unread", 2},
                              {"Version", "9.9"}}));
    EXPECT_EQ(stats["SMTPAccepted"], 4);
    EXPECT_EQ(stats["SMTPAcceptedSize"], bytes);
    EXPECT_EQ(stats["SMTPIgnored"], 0);
    EXPECT_EQ(stats["SMTPRejected"], 0);
    EXPECT_EQ(stats["MessagesDeleted"], 0);
    const std::int64_t memory = stats["Memory"];
    EXPECT_GT(memory, 0);
    // Memory is expected to be a whole number of pages.
    EXPECT_EQ(memory % ::sysconf(_SC_PAGESIZE), 0);
    EXPECT_TRUE(stats["Uptime"].is_number_integer());
    EXPECT_GE(stats["Uptime"].get<std::int64_t>(), 0);
}

TEST_F(CorvaneListRoutes, SummaryIsBuiltFromTheRecordAndItsHeaderBlock) {
    // limit=1 returns only the newest message outside the Trash, which is C.
    json listed = json::parse(fetch("GET", "/api/v1/messages?limit=1").body);
    ASSERT_EQ(listed["messages"].size(), 1u);
    json summary = listed["messages"][0];
    EXPECT_EQ(summary["ID"], substitute("{C}"));
    // From, Subject and Snippet come from the raw message built by rawMessage. Username comes from
    // the value passed to place.
    EXPECT_EQ(summary["From"], (json{{"Address", "sender@example.test"}, {"Name", "Sender"}}));
    EXPECT_EQ(summary["Subject"], "Gamma invoice");
    EXPECT_EQ(summary["Snippet"], "third text");
    EXPECT_EQ(summary["Username"], "signup");
    EXPECT_EQ(summary["Tags"], json::array({"ALPHA"}));
    // named[2] is the third placed entry, C, so its stored size is what the summary must carry.
    EXPECT_EQ(summary["Size"], *storage->message(named[2].second)->size);
}

TEST_F(CorvaneListRoutes, TagsAreTheSameWithAndWithoutMessagesInTheTrash) {
    // The first pass runs with T in the Trash, and its last step deletes T. The second pass
    // repeats the same checks without it. Both passes expect equal answers, so Trash messages
    // never show up in tags, info or the list.
    for (const char* trash : {"with", "without"}) {
        SCOPED_TRACE(trash);
        EXPECT_EQ(fetch("GET", "/api/v1/tags").body, R"(["ALPHA","Beta","urgent"])");
        EXPECT_EQ(info()["Tags"], (json{{"ALPHA", 2}, {"Beta", 1}, {"urgent", 1}}));
        EXPECT_EQ(render(fetch("GET", "/api/v1/messages")), page("count=3 start=0 " + all3, "C* B A"));
        // On the second pass T is already gone, and deleting its ID still answers "ok".
        EXPECT_EQ(fetch("DELETE", "/api/v1/messages", {}, substitute(R"({"IDs":["{T}"]})")).body, "ok");
    }
}

// The server is started on a store with no messages placed.
class CorvaneEmptyStore : public HTTPServerFixture {
protected:
    void SetUp() override {
        HTTPServerFixture::SetUp();
        startServer();
    }
};

TEST_F(CorvaneEmptyStore, AnswersZeroesAndEmptyLists) {
    // The empty page is compared byte for byte, with its keys in alphabetical order and every
    // count zero.
    EXPECT_EQ(
        fetch("GET", "/api/v1/messages").body,
        R"({"count":0,"messages":[],"messages_count":0,"messages_unread":0,"start":0,"tags":[],"total":0,"unread":0})");
    EXPECT_EQ(fetch("GET", "/api/v1/tags").body, "[]");
    json reported = json::parse(fetch("GET", "/api/v1/info").body);
    EXPECT_EQ(reported["Messages"], 0);
    EXPECT_EQ(reported["Unread"], 0);
    EXPECT_EQ(reported["DatabaseSize"], 0);
    EXPECT_EQ(reported["Tags"], json::object());
    EXPECT_EQ(reported["RuntimeStats"]["SMTPAccepted"], 0);
    // Deleting everything from an empty store answers "ok" and, as the next line checks, announces
    // no change.
    EXPECT_EQ(fetch("DELETE", "/api/v1/messages").body, "ok");
    EXPECT_EQ(dataChanges.load(), 0);
}

// MARK: - Store failures

TEST_F(CorvaneListRoutes, SavesFailingForARemovedDirectoryAnswer500AndTheOthersAreDone) {
    // With C's tags cleared, the rename and delete of alpha below concern A alone, and every save
    // of A fails.
    storage->setTags(*storage->message(named[2].second), {}); // A alone carries alpha
    // A's directory disappears behind the store's back: every save of A fails.
    std::filesystem::remove_all(storage->rawPath(*storage->message(named[0].second)).parent_path());

    // Read-all saves B, finds C already read and fails on A. The answer is 500, yet B's saved
    // change is still announced once.
    auto update = fetch("PUT", "/api/v1/messages", {}, R"({"Read":true})");
    EXPECT_EQ(update.status, 500);
    EXPECT_EQ(update.header("Content-Type"), textType);
    EXPECT_EQ(update.body, "failed to update messages");
    EXPECT_EQ(state(), "A(alpha) B*(Beta,urgent) C* T(trashonly)");
    EXPECT_EQ(dataChanges.load(), 1);

    // B takes tag x while A's save fails, which again gives 500 plus one announcement.
    auto tags = fetch("PUT", "/api/v1/tags", {}, substitute(R"({"IDs":["{A}","{B}"],"Tags":["x"]})"));
    EXPECT_EQ(tags.status, 500);
    EXPECT_EQ(tags.header("Content-Type"), textType);
    EXPECT_EQ(tags.body, "failed to update tags");
    EXPECT_EQ(state(), "A(alpha) B*(x) C* T(trashonly)");
    EXPECT_EQ(dataChanges.load(), 2);

    // Nothing could be saved, yet the store may have saved some before failing: the hook runs.
    auto rename = fetch("PUT", "/api/v1/tags/alpha", {}, R"({"Name":"renamed"})");
    EXPECT_EQ(rename.status, 500);
    EXPECT_EQ(rename.header("Content-Type"), textType);
    EXPECT_EQ(rename.body, "failed to rename tag");
    EXPECT_EQ(dataChanges.load(), 3);
    // ALPHA matches A's "alpha" regardless of case, and the only holder, A, cannot be saved.
    auto removal = fetch("DELETE", "/api/v1/tags/ALPHA");
    EXPECT_EQ(removal.status, 500);
    EXPECT_EQ(removal.body, "failed to delete tag");
    EXPECT_EQ(dataChanges.load(), 4);
    EXPECT_EQ(state(), "A(alpha) B*(x) C* T(trashonly)");

    // The detail's bodies went with the directory: the message reads as not found, and nothing
    // is announced.
    auto detail = fetch("GET", substitute("/api/v1/message/{A}"));
    EXPECT_EQ(detail.status, 404);
    EXPECT_EQ(detail.body, "404 page not found");
    EXPECT_EQ(dataChanges.load(), 4);
    EXPECT_EQ(state(), "A(alpha) B*(x) C* T(trashonly)");
}

TEST_F(CorvaneListRoutes, DeletionsRefusedByTheStoreAnswer500AndTheOthersCount) {
    // A record whose raw path is not folder/ID/raw.eml, saved as given (a load would put it back
    // where the message lies): the store refuses to guess which directory to remove.
    EmailMessage altered = *storage->message(named[0].second);
    altered.rawDataRelativePath = "raw.eml";
    storage->save(altered);

    // "invoice" matches A and C. C is deleted while A is refused, and the body reports both
    // counts. The single deletion is announced and counted in MessagesDeleted.
    auto search = fetch("DELETE", "/api/v1/search?query=invoice");
    EXPECT_EQ(search.status, 500);
    EXPECT_EQ(search.header("Content-Type"), textType);
    EXPECT_EQ(search.body, "failed to delete messages: 1 deleted, 1 failed");
    EXPECT_EQ(state(), "A(alpha) B(Beta,urgent) T(trashonly)");
    EXPECT_EQ(dataChanges.load(), 1);
    EXPECT_EQ(info()["RuntimeStats"]["MessagesDeleted"], 1);

    // Delete-all now finds A and B, deletes B, refuses A, and leaves A and T.
    auto all = fetch("DELETE", "/api/v1/messages");
    EXPECT_EQ(all.status, 500);
    EXPECT_EQ(all.body, "failed to delete messages: 1 deleted, 1 failed");
    EXPECT_EQ(state(), "A(alpha) T(trashonly)");
    EXPECT_EQ(dataChanges.load(), 2);
    EXPECT_EQ(info()["RuntimeStats"]["MessagesDeleted"], 2);

    // Nothing deleted at all: no announcement.
    auto onlyRefused = fetch("DELETE", "/api/v1/messages", {}, substitute(R"({"IDs":["{A}"]})"));
    EXPECT_EQ(onlyRefused.status, 500);
    EXPECT_EQ(dataChanges.load(), 2);
    EXPECT_EQ(info()["RuntimeStats"]["MessagesDeleted"], 2);
}

// MARK: - Concurrent changes to one message

TEST_F(CorvaneListRoutes, ReadFlagAndTagChangesMadeAtOnceBothSurvive) {
    // Many newer messages make each read-state request long, and A comes last in it: a tag set on A
    // meanwhile is lost if the route saves the copy it read at its start.
    for (int i = 0; i < 150; ++i)
        storage->store(rawMessage("Filler " + std::to_string(i), "filler"), "s@example.test",
                       {"r@example.test"}, "inbox");
    const std::string a = substitute("{A}");
    // Two separate connections let the read-state and tag requests run on the server at the same
    // time.
    HTTPTestConnection readClient(port), tagClient(port);
    auto put = [&](HTTPTestConnection& connection, const std::string& path, const std::string& body) {
        connection.send(httpRequest("PUT", path, port, {}, body));
        auto response = connection.read();
        EXPECT_TRUE(response && response->status == 200) << path << " " << body;
    };
    // Each round flips the read flag and sets a new tag, so a lost update from either request
    // shows as a stale value.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const bool read = round % 2 == 0;
        const std::string tag = "round" + std::to_string(round);
        std::thread toggling([&] {
            put(readClient, "/api/v1/messages", std::string(R"({"Read":)") + (read ? "true" : "false") + "}");
        });
        std::thread tagging(
            [&] { put(tagClient, "/api/v1/tags", R"({"IDs":[")" + a + R"("],"Tags":[")" + tag + R"("]})"); });
        toggling.join();
        tagging.join();
        MessagePtr current = storage->message(named[0].second);
        EXPECT_EQ(current->isRead, read);
        EXPECT_EQ(current->tags(), std::vector<std::string>{tag});
    }
    // Reloading the index shows the final values were written to disk. Round 7 is odd, so it sets
    // Read to false and C loses its read mark too.
    storage->reloadIndex(); // and so it is on disk
    EXPECT_EQ(state(), "A(round7) B(Beta,urgent) C(ALPHA) T(trashonly)");
}

// MARK: - A real command-line client

TEST_F(CorvaneListRoutes, CurlChangesAndDeletes) {
    // The -w format appends "|status|content type" after the body.
    const std::string format = "-w '|%{http_code}|%{content_type}'";
    EXPECT_EQ(curl(port, format + " -X PUT --data '{\"Read\":true}'", "/api/v1/messages"),
              "ok|200|text/plain");
    // "in:trash trashed" matches only T, so T is deleted.
    EXPECT_EQ(curl(port, format + " -X DELETE", "/api/v1/search?query=in:trash%20trashed"),
              "ok|200|text/plain");
    // A query of a single encoded space is blank and refused with 400.
    EXPECT_EQ(curl(port, format + " -X DELETE", "/api/v1/search?query=%20"),
              "Error: no search query|400|text/plain");
    EXPECT_EQ(state(), "A*(alpha) B*(Beta,urgent) C*(ALPHA)");
    // Two announcements are expected: one for read-all and one for the Trash deletion. The refused
    // request adds none.
    EXPECT_EQ(dataChanges.load(), 2);
}

} // namespace
} // namespace postlark::testing
