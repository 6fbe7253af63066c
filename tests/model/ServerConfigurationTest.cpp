// ServerConfigurationTest.cpp - listener settings: defaults, preference form, token rule, JSON form.
#include "model/ServerConfiguration.hpp"

#include "platform/UserDefaults.hpp"

#include "support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace postlark {
namespace {

using nlohmann::json;

class ServerConfigurationDefaults : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder, so the defaults file starts out missing and one
    // test's stored values never reach another.
    void SetUp() override {
        folder_ = directory_.path();
    }

    // Every test builds its store on this one path, so text put there by writeFile is what the
    // next UserDefaults opened on it reads.
    std::filesystem::path file() const { return folder_ / "defaults.json"; }
    void writeFile(const std::string& text) { std::ofstream(file()) << text; }

    postlark::testing::TemporaryDirectory directory_;
    std::filesystem::path folder_;
};

// A value-initialised record is the reference for "all defaults"; comparing whole records also
// covers any field the per-field checks below miss.
const ServerConfiguration defaults{};

TEST_F(ServerConfigurationDefaults, EmptyStoreLoadsTheDefaults) {
    UserDefaults store(file());
    auto loaded = ServerConfiguration::load(store);
    EXPECT_EQ(loaded.bindAddress, "127.0.0.1");
    EXPECT_EQ(loaded.port, 1025);
    EXPECT_TRUE(loaded.autoStart);
    EXPECT_FALSE(loaded.apiEnabled);
    EXPECT_EQ(loaded.apiPort, 8025);
    EXPECT_EQ(loaded.apiBindAddress, "127.0.0.1");
    EXPECT_FALSE(loaded.apiToken);
    // Together with the checks above, this shows that loading from a missing file gives the same
    // record as the default constructor.
    EXPECT_EQ(loaded, defaults);
}

// Loading never fails on bad types; each key is judged alone. A wrong type gives that field's
// default, a convertible value is converted, and a stored empty text is kept. The one exception is
// the token, where an empty text means no token.
TEST_F(ServerConfigurationDefaults, MistypedValuesFallBackFieldByField) {
    writeFile(R"({"Postlark.Port": "2525", "Postlark.AutoStart": "no", "Postlark.APIEnabled": 1,
                 "Postlark.APIPort": 9025.0, "Postlark.BindAddress": "", "Postlark.APIBindAddress": ["x"],
                 "Postlark.APIToken": ""})");
    UserDefaults store(file());
    auto loaded = ServerConfiguration::load(store);
    EXPECT_EQ(loaded.port, 1025) << "a stored text is ignored";
    EXPECT_TRUE(loaded.autoStart) << "a stored text is not a flag";
    // The integer 1 and the whole float 9025.0 convert, but the text "2525" and the text "no" do
    // not. The conversions seem to follow JSON types, not the look of the text.
    EXPECT_TRUE(loaded.apiEnabled) << "the number 1 converts to a flag";
    EXPECT_EQ(loaded.apiPort, 9025) << "a whole number converts to an integer";
    EXPECT_EQ(loaded.bindAddress, "") << "a stored empty text stays empty";
    EXPECT_EQ(loaded.apiBindAddress, "127.0.0.1");
    EXPECT_FALSE(loaded.apiToken) << "a stored empty token reads as absent";
}

TEST_F(ServerConfigurationDefaults, SaveThenLoadGivesAnEqualRecord) {
    // Positional order is bindAddress, port, autoStart, apiEnabled, apiPort, apiBindAddress,
    // apiToken, as the JSON test below confirms key by key.
    ServerConfiguration configuration{"0.0.0.0", 2525, false, true, 9000, "::", "secret-token"};
    {
        UserDefaults store(file());
        configuration.save(store);
    }
    // A second store on the same file reads only what the first one left on disk. The inner block
    // above ends the first store before this one opens.
    UserDefaults reopened(file());
    EXPECT_EQ(ServerConfiguration::load(reopened), configuration);
    EXPECT_EQ(reopened.integer(ServerConfiguration::DefaultsKey::port), 2525);
    EXPECT_EQ(reopened.value(ServerConfiguration::DefaultsKey::autoStart), json(false)) << "stored as a flag";
}

TEST_F(ServerConfigurationDefaults, SavingWithoutTokenRemovesTheKey) {
    // Both an absent token and an empty one must remove a stale "old" value. Leaving it in place
    // would bring the old token back on the next load.
    for (std::optional<std::string> token : {std::optional<std::string>(), std::optional<std::string>("")}) {
        SCOPED_TRACE(token ? "empty" : "absent");
        UserDefaults store(file());
        store.setString(ServerConfiguration::DefaultsKey::apiToken, "old");
        ServerConfiguration configuration;
        configuration.apiToken = token;
        configuration.save(store);
        EXPECT_FALSE(store.contains(ServerConfiguration::DefaultsKey::apiToken));
        EXPECT_FALSE(ServerConfiguration::load(store).apiToken);
    }
}

// The JSON form differs from the preference form. An absent token leaves the key out, but an empty
// token is written and decoded back as empty rather than treated as absent.
TEST(ServerConfiguration, JSONFormRoundTripsAndLeavesAbsentTokenOut) {
    ServerConfiguration configuration{"0.0.0.0", 2525, false, true, 9000, "::", std::nullopt};
    json encoded = configuration.encode();
    EXPECT_EQ(encoded,
              json::parse(R"({"bindAddress":"0.0.0.0","port":2525,"autoStart":false,"apiEnabled":true,
                                       "apiPort":9000,"apiBindAddress":"::"})"));
    EXPECT_EQ(ServerConfiguration::decode(encoded), configuration);

    configuration.apiToken = "";
    encoded = configuration.encode();
    EXPECT_EQ(encoded["apiToken"], "") << "an empty token is written";
    EXPECT_EQ(ServerConfiguration::decode(encoded).apiToken, std::optional<std::string>(""))
        << "decoding keeps an empty token";
}

TEST(ServerConfiguration, DecodingTakesDefaultsForMissingOrNullAndFailsOnWrongTypes) {
    // Unknown keys such as "extra" are ignored, and a null counts as missing.
    auto decoded = ServerConfiguration::decode(json::parse(R"({"port":2525,"apiPort":null,"extra":[1]})"));
    EXPECT_TRUE(decoded.autoStart) << "missing autoStart decodes as true";
    EXPECT_EQ(decoded.port, 2525);
    EXPECT_EQ(decoded.apiPort, 8025) << "null takes the default";

    // Unlike load, decode throws on a wrong type instead of falling back. The integer 1 is refused
    // as a flag, 1.5 is refused as a port, and a top-level array is refused as a record.
    for (const char* text : {R"({"port":"2525"})", R"({"autoStart":1})", R"({"apiToken":5})",
                             R"({"bindAddress":false})", R"({"apiPort":1.5})", R"([])"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ServerConfiguration::decode(json::parse(text)), RecordDecodingError);
    }
}

// The record's equality separates nullopt from an empty string, so the two token states can't be
// mixed up silently.
TEST(ServerConfiguration, AbsentAndEmptyTokensDiffer) {
    ServerConfiguration absent, empty;
    empty.apiToken = "";
    EXPECT_NE(absent, empty);
    EXPECT_EQ(absent, ServerConfiguration{});
}

} // namespace
} // namespace postlark
