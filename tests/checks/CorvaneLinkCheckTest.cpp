// CorvaneLinkCheckTest.cpp - the link check record: error count, JSON form and reason phrases.
#include "checks/CorvaneLinkCheck.hpp"

#include <gtest/gtest.h>

namespace postlark {
namespace {

// A code counts as an error when it is 1 to 199 or 400 and up. Here that is 1, 199, 400, 418, 451
// and 500. Code 0 and the 200 to 399 range do not count.
TEST(CorvaneLinkCheck, CountsCodesFrom400AndFrom1To199AsErrors) {
    std::vector<CorvaneLinkCheck::Link> rows;
    for (int code : {0, 1, 199, 200, 204, 301, 399, 400, 418, 451, 500})
        rows.push_back({reasonPhrase(code), code, "https://a.dev/" + std::to_string(code)});
    EXPECT_EQ(CorvaneLinkCheck(rows).errors, 6) << "1, 199, 400, 418, 451 and 500";
}

TEST(CorvaneLinkCheck, WritesBothKeysWithSortedRowKeys) {
    // Both keys are written even for an empty list, with Errors at 0.
    EXPECT_EQ(CorvaneLinkCheck(std::vector<CorvaneLinkCheck::Link>{}).toJSON().dump(),
              R"({"Errors":0,"Links":[]})");
    CorvaneLinkCheck check(
        {{"Not Found", 404, "https://a.dev/?a=1&b=2"}, {"Not checked", 0, "https://b.dev/"}});
    // Each row's keys come out sorted, and "&" in a URL is written raw under this dump.
    EXPECT_EQ(
        check.toJSON().dump(),
        R"({"Errors":1,"Links":[{"Status":"Not Found","StatusCode":404,"URL":"https://a.dev/?a=1&b=2"},)"
        R"({"Status":"Not checked","StatusCode":0,"URL":"https://b.dev/"}]})");
}

TEST(CorvaneLinkCheck, ReasonPhrasesOfNamedCodesElseTheNumber) {
    // Named codes give their standard phrase. Any code missing from the table, such as 206, 418 or
    // 505, gives "HTTP " followed by the number.
    const std::pair<int, const char*> rows[] = {{200, "OK"},
                                                {308, "Permanent Redirect"},
                                                {451, "Unavailable For Legal Reasons"},
                                                {504, "Gateway Timeout"},
                                                {206, "HTTP 206"},
                                                {418, "HTTP 418"},
                                                {505, "HTTP 505"}};
    for (const auto& [code, text] : rows) {
        SCOPED_TRACE(code);
        EXPECT_EQ(reasonPhrase(code), text);
    }
}

} // namespace
} // namespace postlark
