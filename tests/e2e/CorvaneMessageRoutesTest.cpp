// CorvaneMessageRoutesTest.cpp - the message views, the detail, header and part routes over a real
// socket: exact answers, the safety headers, marking read and the data-changed hook.
#include "CorvaneExchange.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace postlark::testing {
namespace {

using json = nlohmann::json;

// The headers route groups by canonical name. The lower-case "from" and "content-type" become From
// and Content-Type, Message-ID becomes Message-Id, and X-Custom_Header becomes X-Custom_header.
// The two Received lines stay in order under one key.
const std::string rawH = "Received: from a\r\n"
                         "Received: from b\r\n"
                         "from: Sender <sender@example.test>\r\n"
                         "To: rcpt@example.test\r\n"
                         "Subject: Hypertext\r\n"
                         "Message-ID: <h@example.test>\r\n"
                         "content-type: text/plain\r\n"
                         "X-Custom_Header: v\r\n"
                         "\r\n"
                         "body\r\n";

// As rewrittenH shows, only the first reference, cid:logo1, becomes a part address. It points to
// part 2, the first part with that content id. The unknown id and the upper-case LOGO1 in the link
// stay unchanged.
const std::string htmlH = R"(<img src="cid:logo1"><img src='cid:unknown'><a href="cid:LOGO1">x</a>)";
// The placing times run from G at 500 to H at 5000, so H is the newest and "latest". Only G starts
// read.
const std::string initial = "G* P E D T H";

/// H (newest) has HTML with cid: references and eight parts: two sharing the content id logo1, two
/// sharing the part id 4, one without a file, one with a non-ASCII name, one naming a file outside
/// the store and one HTML page. P has only text, E an empty text and HTML with a derived plain
/// text, D HTML and a derived plain text, G (read) has lost its raw source, T lies in the Trash.
/// Details are rendered as "detail <name> from=.. messageID=.. text=.. inline=.. attachments=..".
class CorvaneMessageRoutes : public CorvaneExchangeFixture {
protected:
    // G's raw file is removed after revise has saved it, so the record keeps "text of G" while its
    // headers and source are gone.
    void SetUp() override {
        CorvaneExchangeFixture::SetUp();
        MessagePtr g = place("G", rawMessage("Gone", "g"), 500, true);
        revise(g, [](EmailMessage& m) { m.textBody = "text of G"; });
        std::filesystem::remove(storage->rawPath(*g));
        revise(place("P", rawMessage("Plain", "p"), 1000), [](EmailMessage& m) {
            m.htmlBody.reset();
            m.textBody = "text of P";
        });
        revise(place("E", rawMessage("Empty", "e"), 2000), [](EmailMessage& m) {
            m.htmlBody = "";
            m.textBody = "";
            m.plainTextBody = "derived E";
        });
        revise(place("D", rawMessage("Derived", "d"), 3000), [](EmailMessage& m) {
            m.htmlBody = "<p>derived D</p>";
            m.textBody.reset();
            m.plainTextBody = "derived D";
        });
        revise(place("T", rawMessage("Trashed", "t"), 4000, false, {}, true),
               [](EmailMessage& m) { m.textBody = "trashed text"; });
        MessagePtr h = place("H", rawH, 5000);
        const std::filesystem::path parts = storage->rawPath(*h).parent_path() / "Attachments";
        std::filesystem::create_directories(parts);
        std::ofstream(root_ / "outside.txt") << "outside";
        // A part given no bytes has no file written and a size of 0. Part 5 relies on this to
        // point at a missing file.
        auto part = [&](std::string partID, std::string fileName, std::string type, std::string file,
                        std::optional<std::string> bytes, std::optional<std::string> contentID = std::nullopt,
                        std::optional<std::string> disposition = std::nullopt) {
            if (bytes)
                std::ofstream(parts / file) << *bytes;
            return EmailAttachment(
                UUID::random(), std::move(fileName), std::move(type), bytes ? bytes->size() : 0,
                EmailAttachment::Storage::file(storage->relativePath(parts / file)), std::move(contentID),
                std::move(partID), std::move(disposition), std::nullopt);
        };
        revise(h, [&](EmailMessage& m) {
            m.htmlBody = htmlH;
            m.textBody = "text of H";
            m.attachments = {
                part("2", "logo.png", "image/png", "logo.png", "PNG-ONE", "logo1", "inline"),
                part("3", "logo-copy.png", "image/png", "logo-copy.png", "PNG-TWO", "logo1"),
                part("4", "a\"b\\c.pdf", "application/pdf", "a.pdf", "%PDF-first", std::nullopt,
                     "attachment"),
                part("4", "second.pdf", "application/pdf", "second.pdf", "%PDF-second"),
                part("5", "gone.bin", "application/octet-stream", "gone.bin", std::nullopt),
                part("6", "r\xC3\xA9sum\xC3\xA9.pdf", "application/pdf", "resume.pdf", "%PDF-resume"),
                part("7", "outside.txt", "text/plain", "outside.txt", std::nullopt),
                part("8", "page.html", "text/html", "page.html", "<script>alert(1)</script>"),
            };
            // Index 6 is the part with ID "7". Its relative path is replaced so that it names
            // root_/outside.txt from outside the message's directory, and the part route answers
            // 404 for it.
            m.attachments[6].storage.relativePath = "../outside.txt";
        });
        // This registers the {midT} placeholder, the std::hash of T's subject with the
        // example.test domain, for the expected Trash detail.
        names["{midT}"] = std::to_string(std::hash<std::string>{}("Trashed")) + "@example.test";
        ASSERT_EQ(state(), initial);
        startServer();
    }

    // The change is applied to a copy of the full record, which is then saved whole in place of
    // the stored version.
    void revise(const MessagePtr& message, const std::function<void(EmailMessage&)>& change) {
        // The full record, so that a body the change removes stays removed.
        EmailMessage copy = **storage->fullMessage(message->id);
        change(copy);
        storage->save(FullMessage(std::make_shared<const EmailMessage>(std::move(copy))));
    }

    // Only answers carrying an "HTML" key are treated as details. They render the part IDs of
    // Inline and Attachments in order. Other bodies come back unchanged.
    std::string render(const HTTPTestResponse& response) const override {
        json detail = json::parse(response.body, nullptr, false);
        if (!detail.is_object() || !detail.contains("HTML"))
            return response.body;
        auto partIDs = [&](const char* key) {
            std::string ids;
            for (const json& part : detail[key])
                ids += (ids.empty() ? "" : ",") + part["PartID"].get<std::string>();
            return ids;
        };
        return "detail " + nameOf(detail["ID"].get<std::string>()) +
               " from=" + detail["From"]["Address"].get<std::string>() +
               " messageID=" + detail["MessageID"].get<std::string>() +
               " text=" + detail["Text"].get<std::string>() + " inline=" + partIDs("Inline") +
               " attachments=" + partIDs("Attachments");
    }
};

class CorvaneMessageExchanges : public CorvaneMessageRoutes,
                                public ::testing::WithParamInterface<Exchange> {};

TEST_P(CorvaneMessageExchanges, AnswerAndEffect) {
    check(GetParam());
}

const std::string html = "text/html; charset=utf-8";
const std::string plain = "text/plain; charset=utf-8";
const std::string rewrittenH =
    R"(<img src="/api/v1/message/{H}/part/2"><img src='cid:unknown'><a href="cid:LOGO1">x</a>)";
const std::string noText = "This message does not contain a plain text part";
const std::string noHTML = "This message does not contain a HTML part";
const std::string notFound = "Message not found";
const std::string pageNotFound = "404 page not found";

// "latest" and "LATEST" both resolve to H. D has no text body, so its .txt view falls back to the
// derived plain text. E's empty text body is answered as missing, with a 404, instead of falling
// back. IDs that are unknown or not UUIDs get "Message not found". POST answers 405 before any
// lookup. A suffix other than exactly ".html" or ".txt", or an empty or slashed ID, matches no
// route and gets the JSON 404.
INSTANTIATE_TEST_SUITE_P(
    Views, CorvaneMessageExchanges,
    ::testing::Values(
        Exchange{"HTMLWithPartAddresses", "GET", "/view/{H}.html", "", 200, html, rewrittenH,
                 safetyHeaders()},
        Exchange{"HTMLOfLatest", "GET", "/view/latest.html", "", 200, html, rewrittenH, safetyHeaders()},
        Exchange{"TextOfLatestInCapitals", "GET", "/view/LATEST.txt", "", 200, plain, "text of H",
                 safetyHeaders()},
        Exchange{"HTMLWithoutContentIDsUnchanged", "GET", "/view/{D}.html", "", 200, html, "<p>derived D</p>",
                 safetyHeaders()},
        Exchange{"PlainTextWithoutText", "GET", "/view/{d}.txt", "", 200, plain, "derived D",
                 safetyHeaders()},
        Exchange{"TrashServed", "GET", "/view/{T}.txt", "", 200, plain, "trashed text", safetyHeaders()},
        Exchange{"EmptyTextBeatsPlainText", "GET", "/view/{E}.txt", "", 404, textType, noText},
        Exchange{"EmptyHTML", "GET", "/view/{E}.html", "", 404, textType, noHTML},
        Exchange{"NoHTML", "GET", "/view/{P}.html", "", 404, textType, noHTML},
        Exchange{"UnknownUUID", "GET", "/view/" + unknownUUID + ".html", "", 404, textType, notFound},
        Exchange{"NotAUUID", "GET", "/view/nothing.txt", "", 404, textType, notFound},
        Exchange{"PostBeforeLookup", "POST", "/view/" + unknownUUID + ".html", "", 405, textType, ""},
        Exchange{"ShortSuffix", "GET", "/view/{H}.htm", "", 404, jsonType, unknownRouteBody},
        Exchange{"NoSuffix", "GET", "/view/{H}", "", 404, jsonType, unknownRouteBody},
        Exchange{"SuffixInCapitals", "GET", "/view/{H}.HTML", "", 404, jsonType, unknownRouteBody},
        Exchange{"EmptyID", "GET", "/view/.html", "", 404, jsonType, unknownRouteBody},
        Exchange{"IDWithSlash", "GET", "/view/a/b.html", "", 404, jsonType, unknownRouteBody}),
    exchangeName);

// Parts 2 and 3 share content id logo1 and are listed inline. All remaining parts are attachments,
// including the one whose file is gone, the one outside the store, and the repeated ID 4.
const std::string detailH = "detail H from=sender@example.test messageID=h@example.test text=text of H "
                            "inline=2,3 attachments=4,4,5,6,7,8";

// A detail marks its message read and announces it, including T in the Trash. G is already read,
// so it announces nothing, and its message ID falls back to "{g}@postlark" because its source is
// gone. The part route serves the first of the two parts with ID 4. It escapes the quote and
// backslash in the file name. For a non-ASCII name it sends an ASCII fallback, with each "é"
// replaced by "_", plus a percent-encoded filename*.
INSTANTIATE_TEST_SUITE_P(
    SingleMessage, CorvaneMessageExchanges,
    ::testing::Values(
        Exchange{"DetailOfLatestMarksRead",
                 "GET",
                 "/api/v1/message/latest",
                 "",
                 200,
                 jsonType,
                 detailH,
                 {},
                 1,
                 "G* P E D T H*"},
        Exchange{"DetailInCapitals",
                 "GET",
                 "/api/v1/message/LATEST",
                 "",
                 200,
                 jsonType,
                 detailH,
                 {},
                 1,
                 "G* P E D T H*"},
        Exchange{"DetailByLowerCaseID",
                 "GET",
                 "/api/v1/message/{h}",
                 "",
                 200,
                 jsonType,
                 detailH,
                 {},
                 1,
                 "G* P E D T H*"},
        Exchange{"DetailInTheTrash",
                 "GET",
                 "/api/v1/message/{T}",
                 "",
                 200,
                 jsonType,
                 "detail T from=sender@example.test messageID={midT} text=trashed text inline= attachments=",
                 {},
                 1,
                 "G* P E D T* H"},
        Exchange{
            "DetailWithoutRawSource", "GET", "/api/v1/message/{G}", "", 200, jsonType,
            "detail G from=sender@example.test messageID={g}@postlark text=text of G inline= attachments="},
        Exchange{"DetailUnknown", "GET", "/api/v1/message/" + unknownUUID, "", 404, textType, pageNotFound},
        Exchange{"HeadersGroupedByCanonicalName", "GET", "/api/v1/message/{H}/headers", "", 200, jsonType,
                 R"({"Content-Type":["text/plain"],"From":["Sender \u003csender@example.test\u003e"],)"
                 R"("Message-Id":["\u003ch@example.test\u003e"],"Received":["from a","from b"],)"
                 R"("Subject":["Hypertext"],"To":["rcpt@example.test"],"X-Custom_header":["v"]})"},
        Exchange{"HeadersWithoutRawSource", "GET", "/api/v1/message/{G}/headers", "", 200, jsonType, "{}"},
        Exchange{"HeadersUnknown", "GET", "/api/v1/message/nothing/headers", "", 404, textType, pageNotFound},
        Exchange{"PartFirstOfTheSameID", "GET", "/api/v1/message/{H}/part/4", "", 200, "application/pdf",
                 "%PDF-first", safetyHeaders({{"Content-Disposition", R"(inline; filename="a\"b\\c.pdf")"}})},
        Exchange{"PartOfLatest", "GET", "/api/v1/message/latest/part/2", "", 200, "image/png", "PNG-ONE",
                 safetyHeaders({{"Content-Disposition", R"(inline; filename="logo.png")"}})},
        Exchange{
            "PartWithNonASCIIName", "GET", "/api/v1/message/{H}/part/6", "", 200, "application/pdf",
            "%PDF-resume",
            safetyHeaders({{"Content-Disposition",
                            R"(inline; filename="r_sum_.pdf"; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf)"}})},
        Exchange{"PartPageIsSandboxed", "GET", "/api/v1/message/{H}/part/8", "", 200, "text/html",
                 "<script>alert(1)</script>",
                 safetyHeaders({{"Content-Disposition", R"(inline; filename="page.html")"}})},
        Exchange{"PartUnknownID", "GET", "/api/v1/message/{H}/part/9", "", 404, textType, pageNotFound},
        Exchange{"PartFileGone", "GET", "/api/v1/message/{H}/part/5", "", 404, textType, pageNotFound},
        Exchange{"PartOutsideTheStore", "GET", "/api/v1/message/{H}/part/7", "", 404, textType, pageNotFound},
        Exchange{"PartOfUnknownMessage", "GET", "/api/v1/message/" + unknownUUID + "/part/2", "", 404,
                 textType, pageNotFound}),
    exchangeName);

// The second read finds P already read, so only the first read announces a change.
TEST_F(CorvaneMessageRoutes, ReadingTwiceAnnouncesOnceAndAnswersTheSame) {
    auto first = fetch("GET", substitute("/api/v1/message/{P}"));
    auto second = fetch("GET", substitute("/api/v1/message/{P}"));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, second.body);
    EXPECT_EQ(dataChanges.load(), 1);
    EXPECT_EQ(state(), "G* P* E D T H");
}

TEST_F(CorvaneMessageRoutes, MarkingReadKeepsTagsSetMeanwhile) {
    // The detail marks the store's current version: a tag set after the route's lookup survives.
    storage->setTags(*storage->message(named[1].second), {"kept"});
    EXPECT_EQ(fetch("GET", substitute("/api/v1/message/{P}")).status, 200);
    EXPECT_EQ(state(), "G* P*(kept) E D T H");
}

TEST_F(CorvaneMessageRoutes, CurlSeesTheSafetyHeadersOnViewsOnly) {
    // "-D -" prints the response headers ahead of the body, so the header lines and then the
    // trailing body can be checked in one string.
    const std::string view = curl(port, "-D -", "/view/latest.html");
    EXPECT_NE(view.find("Content-Security-Policy: sandbox\r\n"), std::string::npos) << view;
    EXPECT_NE(view.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos) << view;
    EXPECT_EQ(view.substr(view.size() - substitute(rewrittenH).size()), substitute(rewrittenH));
    const std::string detail = curl(port, "-D -", "/api/v1/message/latest");
    // The JSON detail carries no sandbox policy. Views and parts get the safety headers.
    EXPECT_EQ(detail.find("Content-Security-Policy"), std::string::npos) << detail;
    EXPECT_EQ(curl(port, "-w '|%{http_code}|%{content_type}'", substitute("/api/v1/message/{H}/part/2")),
              "PNG-ONE|200|image/png");
}

} // namespace
} // namespace postlark::testing
