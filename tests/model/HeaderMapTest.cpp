// HeaderMapTest.cpp - the record's header fields behave as the map they replace, and round-trip.
#include "model/HeaderMap.hpp"

#include "model/EmailMessage.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace postlark {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

/// One way of adding fields; the same fields through std::map must give the same contents.
struct Building {
    const char* name;
    Fields added;
    /// How each field is added: by emplace (the present value stays), operator[] (the last value wins),
    /// or insert (as emplace).
    enum class By { emplace, subscript, insert } by;
};

void PrintTo(const Building& row, std::ostream* out) {
    *out << row.name;
}

/// The fields of `row` added to a `Map` (a HeaderMap, or the std::map it must agree with) as the row says.
template <class Map> Map built(const Building& row) {
    Map headers;
    for (const auto& [name, value] : row.added) {
        switch (row.by) {
        case Building::By::emplace:
            headers.emplace(name, value);
            break;
        case Building::By::subscript:
            headers[name] = value;
            break;
        case Building::By::insert:
            headers.insert({name, value});
            break;
        }
    }
    return headers;
}

class HeaderMapBuildingTest : public testing::TestWithParam<Building> {};

TEST_P(HeaderMapBuildingTest, holdsWhatTheMapHoldsInItsOrder) {
    const HeaderMap headers = built<HeaderMap>(GetParam());
    const auto expected = built<std::map<std::string, std::string>>(GetParam());
    EXPECT_EQ(Fields(headers.begin(), headers.end()), Fields(expected.begin(), expected.end()));
    EXPECT_EQ(headers.size(), expected.size());
    EXPECT_EQ(headers, HeaderMap(expected));
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(headers.contains(name));
        EXPECT_EQ(headers.find(name)->second, value);
        EXPECT_EQ(headers.at(name), value);
        EXPECT_EQ(headers.count(name), 1u);
    }
}

const Building buildings[] = {
    {"InOrder", {{"Date", "d"}, {"From", "f"}, {"Subject", "s"}}, Building::By::emplace},
    {"Reversed", {{"To", "t"}, {"Subject", "s"}, {"From", "f"}, {"Date", "d"}}, Building::By::emplace},
    // Byte order: upper case before lower case, "-" before letters, a prefix before its longer names.
    {"ByteOrder",
     {{"x-mailer", "1"}, {"X-Mailer", "2"}, {"Content-Type-boundary", "3"}, {"Content-Type", "4"}, {"", "5"}},
     Building::By::subscript},
    {"EmplaceKeepsFirst",
     {{"Received", "first"}, {"Date", "d"}, {"Received", "second"}},
     Building::By::emplace},
    {"InsertKeepsFirst", {{"Received", "first"}, {"Received", "second"}}, Building::By::insert},
    {"SubscriptKeepsLast",
     {{"Received", "first"}, {"Date", "d"}, {"Received", "second"}},
     Building::By::subscript},
    {"Empty", {}, Building::By::emplace},
};

INSTANTIATE_TEST_SUITE_P(Rows, HeaderMapBuildingTest, testing::ValuesIn(buildings),
                         [](const testing::TestParamInfo<Building>& info) {
                             return std::string(info.param.name);
                         });

TEST(HeaderMapTest, absentNamesAreNotFoundAndNotAdded) {
    const HeaderMap headers{{"From", "a@x.test"}, {"Subject", "Hi"}};
    for (const char* absent : {"", "from", "Fro", "Froma", "A", "Z", "subject"}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(headers.find(absent), headers.end());
        EXPECT_FALSE(headers.contains(absent));
        EXPECT_EQ(headers.count(absent), 0u);
        EXPECT_THROW(headers.at(absent), std::out_of_range);
    }
    EXPECT_EQ(headers.size(), 2u);
}

TEST(HeaderMapTest, erasesAndComparesLikeTheMap) {
    HeaderMap headers{{"A", "1"}, {"B", "2"}, {"C", "3"}};
    EXPECT_EQ(headers.erase("B"), 1u);
    EXPECT_EQ(headers.erase("B"), 0u);
    EXPECT_EQ(headers, (std::map<std::string, std::string>{{"A", "1"}, {"C", "3"}}));
    EXPECT_NE(headers, (std::map<std::string, std::string>{{"A", "1"}, {"C", "4"}}));
    EXPECT_NE(headers, (std::map<std::string, std::string>{{"A", "1"}}));
    headers.erase(headers.find("A"));
    EXPECT_EQ(headers, HeaderMap({{"C", "3"}}));
    headers["C"] = "changed";
    EXPECT_EQ(headers.at("C"), "changed");
    EXPECT_TRUE(HeaderMap().empty());
}

TEST(HeaderMapTest, metadataJSONRoundTripKeepsEveryFieldAndItsOrder) {
    EmailMessage message;
    message.rawDataRelativePath = "inbox/x/raw.eml";
    message.headers = {{"Subject", "Hello"},
                       {"X-Empty", ""},
                       {"x-lower", "after the upper-case names"},
                       {"Content-Type-boundary", "b"},
                       {"Content-Type", "multipart/alternative"},
                       {"Received", std::string(300, 'r')}};
    const std::string text = encodeMetadataJSON(message);
    const EmailMessage decoded = decodeMetadataJSON(text);
    EXPECT_EQ(decoded.headers, message.headers);
    EXPECT_EQ(decoded, message);
    EXPECT_EQ(encodeMetadataJSON(decoded), text);
    // The names come out in the order of the map the JSON object is.
    const nlohmann::json object = nlohmann::json::parse(text)["headers"];
    Fields fromJSON;
    for (const auto& [name, value] : object.items())
        fromJSON.emplace_back(name, value.get<std::string>());
    EXPECT_EQ(fromJSON, Fields(message.headers.begin(), message.headers.end()));
}

} // namespace
} // namespace postlark
