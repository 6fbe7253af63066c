// CorvaneTagRoutesTest.cpp - renaming and removing one tag everywhere, over a real socket.
#include "CorvaneExchange.hpp"

#include <gtest/gtest.h>

#include <string>

namespace postlark::testing {
namespace {

// The tags as state() prints them: each message name with its tags in parentheses, listed in
// sorted order, and the bare name once a message has none. B is placed with "urgent" before
// "other" but is listed as other,urgent.
const std::string initial = "A(Urgent) B(other,urgent) C(two words) T(trashonly)";

/// A and B carry the tag in different cases, C a tag with a space, T (in the Trash) a tag of its own.
class CorvaneTagRoutes : public CorvaneExchangeFixture, public ::testing::WithParamInterface<Exchange> {
protected:
    void SetUp() override {
        CorvaneExchangeFixture::SetUp();
        place("A", rawMessage("A", "a"), 1000, false, {"Urgent"});
        place("B", rawMessage("B", "b"), 2000, false, {"urgent", "other"});
        place("C", rawMessage("C", "c"), 3000, false, {"two words"});
        place("T", rawMessage("T", "t"), 4000, false, {"trashonly"}, true);
        // The starting state is checked before the server starts, so a failing row points at the
        // route rather than at the setup.
        ASSERT_EQ(state(), initial);
        startServer();
    }
};

TEST_P(CorvaneTagRoutes, AnswerAndEffect) {
    // check() sends the row's request, then compares the answer, the data changes and the
    // resulting state.
    check(GetParam());
}

// Each successful rename or delete announces one change. The tag in the path is matched ignoring
// case and percent-decoded, and its leading space is trimmed, as "%20trashonly" shows. The new
// name is normalised, so "very urgent!" becomes "very urgent". Messages in the Trash are included.
// The new name is validated before the old tag is looked up, as the "!!!" row shows, and an empty
// body is answered with "EOF".
INSTANTIATE_TEST_SUITE_P(
    Table, CorvaneTagRoutes,
    ::testing::Values(
        Exchange{"RenameIgnoringCase",
                 "PUT",
                 "/api/v1/tags/Urgent",
                 R"({"Name":"urgent"})",
                 200,
                 textType,
                 "ok",
                 {},
                 1,
                 "A(urgent) B(other,urgent) C(two words) T(trashonly)"},
        Exchange{"RenameNormalisesTheNewName",
                 "PUT",
                 "/api/v1/tags/URGENT",
                 R"({"Name":"very urgent!"})",
                 200,
                 textType,
                 "ok",
                 {},
                 1,
                 "A(very urgent) B(other,very urgent) C(two words) T(trashonly)"},
        Exchange{"RenameDecodedName",
                 "PUT",
                 "/api/v1/tags/two%20words",
                 R"({"Name":"one"})",
                 200,
                 textType,
                 "ok",
                 {},
                 1,
                 "A(Urgent) B(other,urgent) C(one) T(trashonly)"},
        Exchange{"RenameInTheTrash",
                 "PUT",
                 "/api/v1/tags/trashonly",
                 R"({"Name":"kept"})",
                 200,
                 textType,
                 "ok",
                 {},
                 1,
                 "A(Urgent) B(other,urgent) C(two words) T(kept)"},
        Exchange{"InvalidNewNameBeforeMissingTag", "PUT", "/api/v1/tags/missing", R"({"Name":"!!!"})", 400,
                 textType, "invalid tag name: !!!"},
        Exchange{"AbsentNewName", "PUT", "/api/v1/tags/Urgent", "{}", 400, textType, "invalid tag name: "},
        Exchange{"MissingTag", "PUT", "/api/v1/tags/missing", R"({"Name":"x"})", 400, textType,
                 "tag not found: missing"},
        Exchange{"NullBody", "PUT", "/api/v1/tags/Urgent", "null", 400, textType, "invalid request body"},
        Exchange{"ArrayBody", "PUT", "/api/v1/tags/Urgent", "[]", 400, textType, "invalid request body"},
        Exchange{"EmptyBody", "PUT", "/api/v1/tags/Urgent", "", 400, textType, "EOF"},
        Exchange{"DeleteIgnoringCase",
                 "DELETE",
                 "/api/v1/tags/urgent",
                 "",
                 200,
                 textType,
                 "ok",
                 {},
                 1,
                 "A B(other) C(two words) T(trashonly)"},
        Exchange{"DeleteInTheTrash",
                 "DELETE",
                 "/api/v1/tags/%20trashonly",
                 "",
                 200,
                 textType,
                 "ok",
                 {},
                 1,
                 "A(Urgent) B(other,urgent) C(two words) T"},
        Exchange{"DeleteMissing", "DELETE", "/api/v1/tags/missing", "", 400, textType,
                 "tag not found: missing"}),
    exchangeName);

} // namespace
} // namespace postlark::testing
