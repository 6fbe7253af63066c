// SettingsTokenSecrecyTest.cpp - the access token reaches defaults.json (0600) and the clipboard, nothing
// else.
#include "inbox/InboxFixture.hpp"

#include "TamberApps/AppsCatalog.hpp"
#include "shell/InboxSettingsModel.hpp"
#include "shell/SettingsNavigator.hpp"
#include "shell/SettingsWindow.hpp"
#include "support/TamberTestSupport.hpp"

#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace postlark {
namespace {

// Uses the inbox fixture's defaults, clipboard recorder and folders; the test itself adds only the
// window under test.
class SettingsTokenSecrecy : public testing::InboxFixture {};

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(SettingsTokenSecrecy, TheTokenIsStoredOnlyInThePrivateDefaultsFile) {
    InboxViewModel& viewModel = makeModel();
    InboxSettingsModel settings(viewModel);
    SettingsNavigator navigator;
    testing::DeferredPool pool;
    tamber::AppsCatalog catalog({pool.runner(), {}});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Tokens from the two Generate clicks, kept so the output and files can be searched for them
    // later.
    std::vector<std::string> tokens;
    {
        // Scoped so the window is destroyed while output is still captured, so anything it writes
        // on teardown is searched too.
        SettingsWindow window({settings, defaults, clipboard, navigator, catalog, pool.runner()});
        window.show();
        QCoreApplication::processEvents();
        auto* generate = window.findChild<QPushButton*>(QStringLiteral("tokenGenerate"));
        generate->click();
        // value_or("") turns a missing token into an empty string, which the size check below
        // rejects.
        tokens.push_back(viewModel.configuration().apiToken.value_or(""));
        generate->click();
        tokens.push_back(viewModel.configuration().apiToken.value_or(""));
        // The newer token must be in defaults.json, and the file must be readable and writable by
        // its owner only.
        EXPECT_NE(contents(defaults.file()).find(tokens.back()), std::string::npos);
        struct stat status {};
        ASSERT_EQ(::stat(defaults.file().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        window.findChild<QPushButton*>(QStringLiteral("tokenCopy"))->click();
        window.findChild<QPushButton*>(QStringLiteral("agentCommandCopy"))->click();
        window.findChild<QPushButton*>(QStringLiteral("tokenClear"))->click();
        // Gives queued work 50 ms to run before the window is destroyed.
        processEventsFor(std::chrono::milliseconds(50));
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The Clear click removed the token from the configuration.
    EXPECT_FALSE(viewModel.configuration().apiToken.has_value());
    // The clicks above leave exactly four recorded clipboard calls.
    EXPECT_EQ(clipboard.calls.size(), 4u);
    // Both tokens, the replaced one included, must be absent from captured stdout and stderr and
    // from every regular file under the fixture folders except defaults.json.
    for (const std::string& token : tokens) {
        ASSERT_EQ(token.size(), 32u);
        EXPECT_EQ(out.find(token), std::string::npos);
        EXPECT_EQ(err.find(token), std::string::npos);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folders.path())) {
            if (!entry.is_regular_file() || entry.path() == defaults.file())
                continue;
            EXPECT_EQ(contents(entry.path()).find(token), std::string::npos) << entry.path();
        }
    }
}

} // namespace
} // namespace postlark
