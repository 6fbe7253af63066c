// EmailStorageLightRecordTest.cpp - light records in the index, full records from disk, bodies kept
// through every mutation, snippets, and search over light records giving the whole-record results.
#include "EmailStorageTestSupport.hpp"

#include "model/EmailParser.hpp"
#include "store/FullRecordCache.hpp"
#include "store/LightRecord.hpp"
#include "store/MessageSnippet.hpp"
#include "store/SearchEvaluator.hpp"

#include <functional>

namespace postlark {
namespace {

namespace fs = std::filesystem;
using testing::StoreFixture;

EmailMessage withoutBodies(EmailMessage record) {
    record.htmlBody.reset();
    record.textBody.reset();
    record.plainTextBody.reset();
    return record;
}

std::vector<fs::path> fixtureFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(POSTLARK_FIXTURES_DIR))
        if (entry.path().extension() == ".eml")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class LightRecordTest : public StoreFixture {
protected:
    std::string metadataOf(const EmailMessage& message) const {
        return testing::readFileText(directoryOf(message) / "metadata.json");
    }
};

TEST_F(LightRecordTest, LightAndFullRecordsAgreeOnEverythingButTheBodies) {
    const auto files = fixtureFiles();
    ASSERT_FALSE(files.empty());
    std::vector<MessagePtr> stored;
    for (const fs::path& file : files)
        stored.push_back(storage->store(testing::readFileText(file), "s@x.org", {"r@x.org"}, "inbox"));

    auto check = [&](EmailStorage& store, const char* when) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i].filename().string() + ", " + when);
            const std::string raw = testing::readFileText(files[i]);
            const ParsedEmail parsed = EmailParser{}.parse(raw);
            MessagePtr light = store.message(stored[i]->id);
            ASSERT_TRUE(light);
            EXPECT_TRUE(LightRecord::isLight(light));
            EXPECT_FALSE(light->htmlBody || light->textBody || light->plainTextBody);
            EXPECT_EQ(light->bodyPreview, parsed.bodyPreview);

            std::optional<FullMessage> full = store.fullMessage(stored[i]->id);
            ASSERT_TRUE(full);
            EXPECT_EQ((*full)->htmlBody, parsed.htmlBody);
            EXPECT_EQ((*full)->textBody, parsed.textBody);
            EXPECT_EQ((*full)->plainTextBody, parsed.plainTextBody);
            EXPECT_EQ(withoutBodies(**full), *light);
            EXPECT_EQ(decodeMetadataJSON(metadataOf(*light)), **full);
            EXPECT_EQ(EmailStorage::snippet(light), MessageSnippet::of(**full));
        }
    };
    check(*storage, "after ingest");
    auto restarted = reopened();
    check(*restarted, "after a restart");
    // Every listing hands out the same light records.
    for (const MessagePtr& listed : restarted->allMessages(true))
        EXPECT_TRUE(LightRecord::isLight(listed));
    for (const Mailbox& mailbox : restarted->mailboxes())
        for (const MessagePtr& listed : mailbox.messages)
            EXPECT_TRUE(LightRecord::isLight(listed));
    EXPECT_TRUE(LightRecord::isLight(restarted->page(0, 1, true).messages.at(0)));
    EXPECT_TRUE(LightRecord::isLight(restarted->latestMessage(true)));
}

TEST_F(LightRecordTest, AMessageGoneMeanwhileHasNoFullRecord) {
    MessagePtr message = storeMessage("gone");
    EmailMessage stale = *message;
    storage->deletePermanently(*message);
    EXPECT_FALSE(storage->withBodies(stale));
    EXPECT_FALSE(storage->fullMessage(message->id));
}

TEST_F(LightRecordTest, RecentlyReadBodiesNeverOutliveTheirVersion) {
    MessagePtr message =
        storage->store(testing::plainMessage("kept", "First body.\r\n"), "s@x.org", {}, "inbox");
    ASSERT_EQ((*storage->fullMessage(message->id))->textBody, "First body.\r\n"); // now kept
    EXPECT_EQ((*storage->fullMessage(message->id))->textBody, "First body.\r\n");

    // A save with other bodies makes another version: its bodies are read, not the kept ones.
    EmailMessage changed = **storage->fullMessage(message->id);
    changed.textBody = "Second body.\r\n";
    storage->save(changed);
    EXPECT_EQ((*storage->fullMessage(message->id))->textBody, "Second body.\r\n");

    // Bodies kept, then the message goes: nothing is answered from memory.
    ASSERT_TRUE(storage->fullMessage(message->id));
    EmailMessage stale = *storage->message(message->id);
    storage->deletePermanently(stale);
    EXPECT_FALSE(storage->withBodies(stale));
}

TEST(FullRecordCacheTest, KeepsTheMostRecentlyUsedWithinItsBytes) {
    auto version = [](std::uint8_t n) {
        auto record = std::make_shared<EmailMessage>();
        std::array<std::uint8_t, 16> bytes{};
        bytes[15] = n;
        record->id = UUID(bytes);
        return MessagePtr(record);
    };
    auto bodies = [](std::size_t size) {
        return std::make_shared<const FullRecordCache::Bodies>(
            FullRecordCache::Bodies{std::string(size, 'h'), std::nullopt, std::string()});
    };
    const std::size_t third = FullRecordCache::byteLimit / 3;
    FullRecordCache cache;
    MessagePtr a = version(1), b = version(2), c = version(3), d = version(4);
    cache.insert(a, bodies(third));
    cache.insert(b, bodies(third));
    cache.insert(c, bodies(third));
    ASSERT_TRUE(cache.find(a)); // a is now the most recent, b the least
    cache.insert(d, bodies(third));
    EXPECT_TRUE(cache.find(a));
    EXPECT_FALSE(cache.find(b));
    EXPECT_TRUE(cache.find(c));
    EXPECT_TRUE(cache.find(d));
    EXPECT_LE(cache.byteCount(), FullRecordCache::byteLimit);

    cache.insert(version(5), bodies(FullRecordCache::byteLimit + 1)); // too large to keep
    EXPECT_FALSE(cache.find(version(5)));
    // Another version of a's message is indexed now: a's bodies may be stale and go.
    EXPECT_FALSE(cache.find(version(1)));
    EXPECT_FALSE(cache.find(a));
}

TEST_F(LightRecordTest, AStaleCopyIsReadWhereTheMessageIsNow) {
    MessagePtr message =
        storage->store(testing::plainMessage("moved", "The body text.\r\n"), "s@x.org", {}, "inbox");
    storage->moveToTrash(*message);
    auto full = storage->withBodies(*message);
    ASSERT_TRUE(full);
    EXPECT_EQ((*full)->textBody, "The body text.\r\n");
    EXPECT_EQ((*full)->folder, "inbox"); // the caller's fields, the stored bodies
}

TEST_F(LightRecordTest, MutationsOfLightRecordsKeepTheBodiesByteForByte) {
    const std::string html = "<p>Only in <b>HTML</b> \xE2\x80\x94 \"quoted\"\\</p>";
    const std::string raw = "Subject: bodies\r\nMIME-Version: 1.0\r\nContent-Type: multipart/alternative; "
                            "boundary=\"A\"\r\n\r\n--A\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                            "Plain \xC3\xA9 text\r\n--A\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
                            html + "\r\n--A--\r\n";
    struct Row {
        const char* name;
        std::function<void(const MessagePtr&)> mutate;
    };
    const Row rows[] = {
        {"read state", [&](const MessagePtr& m) { storage->setReadState(m->id, true); }},
        {"set tags",
         [&](const MessagePtr& m) {
             storage->setTags(*m, {"one", "Two"});
         }},
        {"add tags", [&](const MessagePtr& m) { storage->addTags(*m, {"three"}); }},
        {"rename tag", [&](const MessagePtr&) { storage->renameTag("two", "second"); }},
        {"remove tags", [&](const MessagePtr& m) { storage->removeTags(*m, {"one"}); }},
        {"delete tag", [&](const MessagePtr&) { storage->deleteTag("second"); }},
        {"save of a light copy",
         [&](const MessagePtr& m) {
             EmailMessage copy = *storage->message(m->id);
             copy.subject = "changed";
             storage->save(copy);
         }},
        {"trash", [&](const MessagePtr& m) { storage->moveToTrash(*m); }},
        {"restore", [&](const MessagePtr& m) { storage->restore(*storage->message(m->id)); }},
    };
    MessagePtr message = storage->store(raw, "s@x.org", {"r@x.org"}, "inbox");
    const EmailMessage original = decodeMetadataJSON(metadataOf(*message));
    ASSERT_TRUE(original.htmlBody && original.textBody && original.plainTextBody);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.mutate(message);
        MessagePtr current = storage->message(message->id);
        ASSERT_TRUE(current);
        EXPECT_TRUE(LightRecord::isLight(current));
        // The file is what the whole record with the change would be written as.
        EmailMessage expected = *current;
        expected.htmlBody = original.htmlBody;
        expected.textBody = original.textBody;
        expected.plainTextBody = original.plainTextBody;
        EXPECT_EQ(metadataOf(*current), encodeMetadataJSON(expected));
    }
    auto restarted = reopened();
    EXPECT_EQ(restarted->fullMessage(message->id).value()->htmlBody, original.htmlBody);
}

TEST(MessageSnippetTest, CollapsesTrimsAndCutsByCharacters) {
    const std::string e = "e\xCC\x81"; // e and a combining acute: one character
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"; // two emoji joined: one
    auto repeat = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    struct Row {
        const char* name;
        std::string source;
        std::string expected;
    };
    const Row rows[] = {
        {"plain", "Hello", "Hello"},
        {"white space runs and ends", " \t\r\n Hello \r\n\r\n\xC2\xA0 world \xE2\x80\x83", "Hello world"},
        {"white space only", " \r\n\t ", ""},
        {"empty", "", ""},
        {"200 combined characters", repeat(e, 200), repeat(e, 200)},
        {"201 combined characters", repeat(e, 201), repeat(e, 200) + "..."},
        {"201 joined emoji", repeat(family, 201), repeat(family, 200) + "..."},
        {"cut after collapsing", repeat("a  ", 150), repeat("a ", 100) + "..."},
        {"long text past the checks", repeat("word ", 5000), repeat("word ", 40) + "..."},
        {"200 ASCII characters", std::string(200, 'a'), std::string(200, 'a')},
        {"201 ASCII characters", std::string(201, 'a'), std::string(200, 'a') + "..."},
        {"ASCII then a mark on the 200th", std::string(199, 'a') + e, std::string(199, 'a') + e},
        {"ASCII then a mark on the 201st", std::string(200, 'a') + e, std::string(200, 'a') + "..."},
        {"control characters count one each", repeat("", 201), repeat("", 200) + "..."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MessageSnippet::of(row.source), row.expected);
    }
    EXPECT_EQ(MessageSnippet::of(std::string(200, 'x') + " "), std::string(200, 'x'));

    EmailMessage message;
    message.bodyPreview = "preview";
    EXPECT_EQ(MessageSnippet::of(message), "preview");
    message.textBody = "text";
    EXPECT_EQ(MessageSnippet::of(message), "text");
    message.plainTextBody = "";
    EXPECT_EQ(MessageSnippet::of(message), ""); // present though empty: it is the source
}

TEST_F(LightRecordTest, SnippetIsTheWholeRecordsForEveryKindOfBody) {
    auto words = [](std::size_t characters) {
        std::string text;
        for (std::size_t i = 0; text.size() < characters; ++i)
            text += std::string(i % 3 == 0 ? "alpha" : "be") + ' ';
        text.resize(characters);
        return text;
    };
    const std::string e = "e\xCC\x81"; // e and a combining acute: one character
    std::string marks;
    for (int i = 0; i < 250; ++i)
        marks += i % 10 == 9 ? std::string(" ") : e;
    struct Row {
        const char* name;
        std::string raw;
    };
    const Row rows[] = {
        {"empty", testing::plainMessage("empty", "")},
        {"white space only", testing::plainMessage("blank", " \r\n\t \r\n")},
        {"short", testing::plainMessage("short", "Hello there.\r\n")},
        {"exactly 200 characters", testing::plainMessage("200", words(200) + "\r\n")},
        {"201 characters", testing::plainMessage("201", words(201) + "\r\n")},
        {"longer", testing::plainMessage("long", words(5000) + "\r\n")},
        {"white space runs", testing::plainMessage("runs", " \t lead\r\n\r\n  tabs\t\tand " + words(190) +
                                                               "\r\n\r\n   " + words(300) + "  \r\n")},
        {"cut at white space", testing::plainMessage("cut", words(199) + "     \r\n\r\n" + words(100))},
        {"combined characters", testing::plainMessage("marks", marks)},
        {"no plain part", "Subject: html\r\nContent-Type: text/html\r\n\r\n<p>Only <b>HTML</b>\r\n  here " +
                              words(400) + "</p>\r\n"},
        {"no body part", "Subject: attachment\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
                         "boundary=\"B\"\r\n\r\n--B\r\nContent-Type: application/pdf\r\n"
                         "Content-Disposition: attachment; filename=a.pdf\r\n\r\n%PDF\r\n--B--\r\n"},
    };
    std::vector<MessagePtr> stored;
    for (const Row& row : rows)
        stored.push_back(storage->store(row.raw, "s@x.org", {"r@x.org"}, "inbox"));
    auto check = [&](EmailStorage& store, const char* when) {
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            SCOPED_TRACE(std::string(rows[i].name) + ", " + when);
            MessagePtr light = store.message(stored[i]->id);
            std::optional<FullMessage> full = store.fullMessage(stored[i]->id);
            ASSERT_TRUE(light && full);
            const std::string expected = MessageSnippet::of(**full);
            EXPECT_EQ(LightRecord::snippet(light), expected);
            EXPECT_EQ(EmailStorage::snippet(light), expected);
            // Made again from the whole record, and carried over to a changed copy.
            MessagePtr remade = LightRecord::make(**full, LightRecord::root(light));
            EXPECT_EQ(LightRecord::snippet(remade), expected);
            EmailMessage changed = *light;
            changed.isRead = !changed.isRead;
            changed.bodyPreview = "another preview";
            EXPECT_EQ(LightRecord::snippet(LightRecord::withChanges(light, std::move(changed))), expected);
        }
    };
    check(*storage, "after ingest");
    for (const MessagePtr& message : stored)
        storage->setReadState(message->id, true);
    check(*storage, "after a change");
    auto restarted = reopened();
    check(*restarted, "after a restart");
}

TEST_F(LightRecordTest, SearchOverLightRecordsGivesTheWholeRecordResults) {
    const char* words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
    for (int i = 0; i < 60; ++i) {
        std::string body;
        for (int w = 0; w < 80; ++w)
            body += std::string(words[(i * 7 + w * 3) % 6]) + (w % 9 == 0 ? "\r\n" : " ");
        body += i % 5 == 0 ? "tailmarker" : "tail"; // past the preview
        std::string raw;
        if (i % 4 == 0) // HTML only: its words reach the search through the plain-text rendering
            raw = "Subject: html " + std::to_string(i) + "\r\nFrom: Html <h" + std::to_string(i % 3) +
                  "@x.org>\r\nContent-Type: text/html\r\n\r\n<p>" + body + " <b>htmlonly" +
                  std::to_string(i % 3) + "</b></p>\r\n";
        else
            raw = testing::plainMessage("text " + std::to_string(i), body + "\r\n");
        MessagePtr stored = storage->store(raw, "s" + std::to_string(i % 4) + "@x.org", {"r@x.org"},
                                           i % 2 ? "inbox" : "other");
        if (i % 6 == 0)
            storage->addTags(*stored, {"urgent"});
        if (i % 10 == 0)
            storage->moveToTrash(*storage->message(stored->id));
    }
    const char* queries[] = {
        "tailmarker",   "htmlonly1",       "alpha bravo",         "-foxtrot",     "\"charlie delta\"",
        "from:s1 echo", "tag:urgent tail", "in:trash tailmarker", "subject:html", "is:unread htmlonly",
        "zzz",          "in:other -alpha"};
    auto restarted = reopened();
    std::vector<MessagePtr> light = restarted->allMessages(true);
    std::vector<EmailMessage> whole;
    for (const MessagePtr& record : light)
        whole.push_back(**restarted->withBodies(*record));
    for (const char* text : queries) {
        SCOPED_TRACE(text);
        const SearchQuery query = SearchQuery::parse(text);
        std::vector<UUID> expected;
        for (const EmailMessage& record : whole)
            if (SearchEvaluator::matchesQuery(query, record))
                expected.push_back(record.id);
        std::vector<UUID> oneByOne; // no prepared texts: each read on demand
        for (const MessagePtr& record : restarted->allMessages(true))
            if (SearchEvaluator::matchesQuery(query, record))
                oneByOne.push_back(record->id);
        std::vector<UUID> prepared;
        for (const MessagePtr& record : SearchEvaluator::matching(query, light))
            prepared.push_back(record->id);
        EXPECT_EQ(oneByOne, expected);
        EXPECT_EQ(prepared, expected);
    }
}

} // namespace
} // namespace postlark
