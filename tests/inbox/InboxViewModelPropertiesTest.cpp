// InboxViewModelPropertiesTest.cpp - the change rule, the preferences and the configuration commit.
#include "InboxFixture.hpp"

#include "api/APIAccessPolicy.hpp"
#include "inbox/InboxPreferences.hpp"
#include "inbox/ListenerControl.hpp"

#include <QSignalSpy>

#include <nlohmann/json.hpp>

namespace postlark {
namespace {

using testing::InboxFixture;

/// One property: how to assign it an equal value, a different value, and change it in place
/// without changing it.
struct PropertyCase {
    // Label used both by PrintTo and by the instantiation's name generator, so it becomes the last
    // part of each test's name and must be a valid test-name fragment.
    const char* name;
    // The notify signal the spy watches; it must be the signal that the three lambdas below are
    // expected to raise.
    void (InboxViewModel::*signal)();
    // Must assign the value a freshly made model already holds, because the test expects this
    // assignment to emit nothing.
    std::function<void(InboxViewModel&)> assignEqual;
    // Must assign a value that differs from the fresh one. The test runs it twice and expects a
    // signal only the first time, so the second run is an equal assignment.
    std::function<void(InboxViewModel&)> assignDifferent;
    // Goes through the property's modify path with a closure that leaves the value as it is. The
    // test still expects one signal from it.
    std::function<void(InboxViewModel&)> modifyUnchanged;
};

// Lets the test framework print a case by its name in failure messages instead of dumping the
// struct's bytes.
void PrintTo(const PropertyCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangeRule : public InboxFixture, public ::testing::WithParamInterface<PropertyCase> {};

// The count rises 0, 1, 1, 2 across the four steps. Setters compare against the held value and
// stay silent on an equal one, while a modify call notifies whether or not the closure changed
// anything.
TEST_P(ChangeRule, EqualIsSilentDifferentAndInPlaceNotify) {
    InboxViewModel& model = makeModel();
    const PropertyCase& c = GetParam();
    // The spy is attached only after makeModel, so signals raised while the model is being built
    // are not counted.
    QSignalSpy spy(&model, c.signal);
    c.assignEqual(model);
    EXPECT_EQ(spy.count(), 0) << "equal assignment";
    c.assignDifferent(model);
    EXPECT_EQ(spy.count(), 1) << "different assignment";
    c.assignDifferent(model);
    EXPECT_EQ(spy.count(), 1) << "the same value again";
    c.modifyUnchanged(model);
    EXPECT_EQ(spy.count(), 2) << "change in place";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ChangeRule,
    ::testing::Values(
        PropertyCase{"Flag", &InboxViewModel::showingServerErrorChanged,
                     [](InboxViewModel& m) { m.setShowingServerError(false); },
                     [](InboxViewModel& m) { m.setShowingServerError(true); },
                     [](InboxViewModel& m) { m.modifyShowingServerError([](bool&) {}); }},
        PropertyCase{"OptionalText", &InboxViewModel::statusMessageChanged,
                     [](InboxViewModel& m) { m.setStatusMessage(std::nullopt); },
                     [](InboxViewModel& m) { m.setStatusMessage(std::string("x")); },
                     [](InboxViewModel& m) { m.modifyStatusMessage([](std::optional<std::string>&) {}); }},
        // Inserting an id the set already holds still notifies.
        PropertyCase{"Set", &InboxViewModel::selectedMessageIDsChanged,
                     [](InboxViewModel& m) { m.setSelectedMessageIDs({}); },
                     [](InboxViewModel& m) { m.setSelectedMessageIDs({UUID()}); },
                     [](InboxViewModel& m) {
                         // The set already holds UUID() from assignDifferent, so this insert
                         // leaves its size at one.
                         m.modifySelectedMessageIDs([](std::set<UUID>& s) { s.insert(UUID()); });
                     }},
        PropertyCase{"Enumeration", &InboxViewModel::viewModeChanged,
                     [](InboxViewModel& m) { m.setViewMode(MessageViewMode::html); },
                     [](InboxViewModel& m) { m.setViewMode(MessageViewMode::raw); },
                     [](InboxViewModel& m) { m.modifyViewMode([](MessageViewMode&) {}); }},
        PropertyCase{"Mailboxes", &InboxViewModel::mailboxesChanged,
                     [](InboxViewModel& m) { m.setMailboxes({}); },
                     [](InboxViewModel& m) {
                         // A single mailbox named "a" with no messages. It is enough to differ
                         // from the empty list set by assignEqual.
                         m.setMailboxes({Mailbox{"a", {}}});
                     },
                     [](InboxViewModel& m) { m.modifyMailboxes([](std::vector<Mailbox>&) {}); }},
        PropertyCase{
            "Configuration", &InboxViewModel::configurationChanged,
            [](InboxViewModel& m) { m.listener().setConfiguration(m.configuration()); },
            [](InboxViewModel& m) {
                // Starts from the current configuration so that only the port differs. The case
                // relies on 2525 not being the starting port.
                ServerConfiguration c = m.configuration();
                c.port = 2525;
                m.listener().setConfiguration(c);
            },
            [](InboxViewModel& m) { m.listener().modifyConfiguration([](ServerConfiguration&) {}); }}),
    [](const ::testing::TestParamInfo<PropertyCase>& info) { return std::string(info.param.name); });

using Reactions = InboxFixture;

// Preference setters write to the defaults store even when the value is equal, while the matching
// signal stays silent.
TEST_F(Reactions, EqualAssignmentsStillWritePreferences) {
    InboxViewModel& model = makeModel();
    // The key must be absent beforehand, so the "automatic" read below can only have come from the
    // setter's write.
    ASSERT_FALSE(defaults.contains(InboxPreferences::contentThemeDefaultsKey));
    QSignalSpy themeSpy(&model, &InboxViewModel::contentThemeChanged);
    model.preferences().setContentTheme(EmailContentTheme::automatic);
    model.preferences().setLinkOpenBehavior(LinkOpenBehavior::defaultBrowser);
    model.preferences().setDecodeQuotedPrintableInRaw(false);
    // No theme signal is emitted, because automatic is the theme the model starts with.
    EXPECT_EQ(themeSpy.count(), 0);
    EXPECT_EQ(defaults.string(InboxPreferences::contentThemeDefaultsKey), "automatic");
    EXPECT_EQ(defaults.string(InboxPreferences::linkOpenBehaviorDefaultsKey), "defaultBrowser");
    EXPECT_EQ(defaults.boolean(InboxPreferences::decodeQuotedPrintableDefaultsKey), false);
    // A different value overwrites the stored string in the same way.
    model.preferences().setContentTheme(EmailContentTheme::dark);
    EXPECT_EQ(defaults.string(InboxPreferences::contentThemeDefaultsKey), "dark");
}

// An equal search text is not a change, yet it still recomputes the filtered list. The list goes
// from one match to two without any searchTextChanged signal.
TEST_F(Reactions, EqualSearchTextRecomputesTheSearch) {
    InboxViewModel& model = makeModel();
    MessagePtr first = record("a", "needle one", 10);
    model.setMailboxes({Mailbox{"a", {first}}});
    model.setSelectedMailboxID(std::string("a"));
    // After this call one message matches "needle", so the filtered list holds one entry.
    model.setSearchText("needle");
    ASSERT_EQ(model.filteredMessages().size(), 1u);
    // The mailbox changes without a recompute; assigning the same text picks the change up.
    MessagePtr second = record("a", "needle two", 20);
    // The new mailbox list holds two matching messages, but the filtered list still shows the
    // earlier result of one.
    model.setMailboxes({Mailbox{"a", {second, first}}});
    QSignalSpy textSpy(&model, &InboxViewModel::searchTextChanged);
    model.setSearchText("needle");
    EXPECT_EQ(textSpy.count(), 0);
    EXPECT_EQ(model.filteredMessages().size(), 2u);
}

// Committing a configuration saves it only when it differs from the current one. Enabling the API
// also leaves the committed value with a non-empty token.
TEST_F(Reactions, ConfigurationCommitSavesOnlyChangesAndGainsAToken) {
    InboxViewModel& model = makeModel();
    model.listener().setConfiguration(model.configuration());
    // Committing the current value unchanged writes no port key to the defaults.
    EXPECT_FALSE(defaults.contains(ServerConfiguration::DefaultsKey::port)) << "an equal value saves nothing";

    ServerConfiguration open = model.configuration();
    open.apiEnabled = true;
    open.apiBindAddress = "0.0.0.0";
    model.listener().setConfiguration(open);
    ASSERT_TRUE(model.configuration().apiToken);
    EXPECT_FALSE(model.configuration().apiToken->empty());
    // Reloading from the defaults gives back the exact in-memory configuration, so the saved copy
    // already includes the token.
    EXPECT_EQ(ServerConfiguration::load(defaults), model.configuration())
        << "the saved value carries the token";
    EXPECT_EQ(model.configuration().apiBindAddress, "0.0.0.0");
}

/// A value stored before start-up and what the property reads.
struct PreferenceCase {
    // Label for printing and for the generated test name.
    const char* name;
    // The defaults key written before start-up, which the fallback check below also reads.
    std::string_view key;
    // The value stored under the key before the model is made; nullopt means the key is left
    // absent.
    std::optional<nlohmann::json> stored;
    // Asserts what the model's property reads once start-up is done.
    std::function<void(const InboxViewModel&)> check;
};

void PrintTo(const PreferenceCase& c, std::ostream* os) {
    *os << c.name;
}

class PreferenceFallbacks : public InboxFixture, public ::testing::WithParamInterface<PreferenceCase> {};

// The value is stored before makeModel because the model reads its preferences while it is being
// built.
TEST_P(PreferenceFallbacks, ReadTheStoredValueOrTheFallback) {
    const PreferenceCase& c = GetParam();
    if (c.stored)
        defaults.setValue(c.key, *c.stored);
    InboxViewModel& model = makeModel();
    // The expectations below check the store after start-up: a stored value must be unchanged, an
    // absent sound flag must now be true, and any other absent key must still be absent.
    c.check(model);
    // What start-up reads is never written back, except the sound flag when it was absent.
    if (c.stored)
        EXPECT_EQ(defaults.value(c.key), c.stored);
    else if (c.key == InboxPreferences::playSoundDefaultsKey)
        EXPECT_EQ(defaults.value(c.key), nlohmann::json(true));
    else
        EXPECT_FALSE(defaults.contains(c.key));
}

// Each value of the wrong JSON type, and each string that differs only in case, falls back to the
// property's default. For example, "no" for the sound flag still reads as true, and "true" as text
// for the decode flag reads as false.
INSTANTIATE_TEST_SUITE_P(
    StoredValues, PreferenceFallbacks,
    ::testing::Values(
        PreferenceCase{"SoundAbsent", InboxPreferences::playSoundDefaultsKey, std::nullopt,
                       [](const InboxViewModel& m) { EXPECT_TRUE(m.playSoundOnNewMail()); }},
        PreferenceCase{"SoundFalse", InboxPreferences::playSoundDefaultsKey, nlohmann::json(false),
                       [](const InboxViewModel& m) { EXPECT_FALSE(m.playSoundOnNewMail()); }},
        PreferenceCase{"SoundText", InboxPreferences::playSoundDefaultsKey, nlohmann::json("no"),
                       [](const InboxViewModel& m) { EXPECT_TRUE(m.playSoundOnNewMail()); }},
        PreferenceCase{"DecodeAbsent", InboxPreferences::decodeQuotedPrintableDefaultsKey, std::nullopt,
                       [](const InboxViewModel& m) { EXPECT_FALSE(m.decodeQuotedPrintableInRaw()); }},
        PreferenceCase{"DecodeTrue", InboxPreferences::decodeQuotedPrintableDefaultsKey, nlohmann::json(true),
                       [](const InboxViewModel& m) { EXPECT_TRUE(m.decodeQuotedPrintableInRaw()); }},
        PreferenceCase{"DecodeText", InboxPreferences::decodeQuotedPrintableDefaultsKey,
                       nlohmann::json("true"),
                       [](const InboxViewModel& m) { EXPECT_FALSE(m.decodeQuotedPrintableInRaw()); }},
        PreferenceCase{"LinksAbsent", InboxPreferences::linkOpenBehaviorDefaultsKey, std::nullopt,
                       [](const InboxViewModel& m) {
                           // With the key absent, links open in the default browser.
                           EXPECT_EQ(m.linkOpenBehavior(), LinkOpenBehavior::defaultBrowser);
                       }},
        PreferenceCase{
            "LinksInApp", InboxPreferences::linkOpenBehaviorDefaultsKey, nlohmann::json("inAppBrowser"),
            [](const InboxViewModel& m) { EXPECT_EQ(m.linkOpenBehavior(), LinkOpenBehavior::inAppBrowser); }},
        PreferenceCase{"LinksOtherCase", InboxPreferences::linkOpenBehaviorDefaultsKey,
                       nlohmann::json("InAppBrowser"),
                       [](const InboxViewModel& m) {
                           // Enum names are matched case-sensitively, so "InAppBrowser" falls back
                           // to defaultBrowser.
                           EXPECT_EQ(m.linkOpenBehavior(), LinkOpenBehavior::defaultBrowser);
                       }},
        PreferenceCase{"LinksNumber", InboxPreferences::linkOpenBehaviorDefaultsKey, nlohmann::json(1),
                       [](const InboxViewModel& m) {
                           // A number is not read as an index into the enum; it falls back to
                           // defaultBrowser as well.
                           EXPECT_EQ(m.linkOpenBehavior(), LinkOpenBehavior::defaultBrowser);
                       }},
        PreferenceCase{
            "ThemeAbsent", InboxPreferences::contentThemeDefaultsKey, std::nullopt,
            [](const InboxViewModel& m) { EXPECT_EQ(m.contentTheme(), EmailContentTheme::automatic); }},
        PreferenceCase{"ThemeDark", InboxPreferences::contentThemeDefaultsKey, nlohmann::json("dark"),
                       [](const InboxViewModel& m) { EXPECT_EQ(m.contentTheme(), EmailContentTheme::dark); }},
        PreferenceCase{
            "ThemeLight", InboxPreferences::contentThemeDefaultsKey, nlohmann::json("light"),
            [](const InboxViewModel& m) { EXPECT_EQ(m.contentTheme(), EmailContentTheme::light); }},
        PreferenceCase{
            "ThemeCapitalised", InboxPreferences::contentThemeDefaultsKey, nlohmann::json("Dark"),
            [](const InboxViewModel& m) { EXPECT_EQ(m.contentTheme(), EmailContentTheme::automatic); }},
        PreferenceCase{
            "ThemeFlag", InboxPreferences::contentThemeDefaultsKey, nlohmann::json(true),
            [](const InboxViewModel& m) { EXPECT_EQ(m.contentTheme(), EmailContentTheme::automatic); }}),
    [](const ::testing::TestParamInfo<PreferenceCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace postlark
