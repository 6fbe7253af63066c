// CommandLineTest.cpp - the postlark executable's command line: usage, version and refused arguments.
#include "platform/AppVersion.hpp"

#include "support/FreePort.hpp"
#include "support/TemporaryDirectory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Declared so the test can walk the parent's environment and pass only chosen entries on to the
// child.
extern char** environ;

namespace postlark {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A process start under the sanitizers on a busy machine can take many seconds.
constexpr std::chrono::seconds deadline{120};

// Probes by a plain TCP connect to the loopback address. It answers true only when the connect
// succeeds, and false when the socket cannot be made. The socket is closed either way, so repeated
// probes inside a wait loop leak nothing.
bool isListening(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return connected;
}

/// The real executable, started headless with `arguments` and the given environment, its standard
/// output and error collected.
class ProgramRun {
public:
    // Makes two pipes and dups their write ends onto the child's stdout and stderr, closing the
    // read ends in the child. It runs the binary from POSTLARK_BINARY_DIR with argv[0] set to that
    // full path. The child gets exactly `environment` and nothing inherited.
    ProgramRun(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
        int out[2];
        int err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        const std::string program = (fs::path(POSTLARK_BINARY_DIR) / "postlark").string();
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        // posix_spawn, not posix_spawnp, so no PATH search is made; the full path above is what
        // runs.
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        // The parent closed its copies of the write ends just before this, so each pipe reaches
        // end of file once the child exits.
        outFd_ = out[0];
        errFd_ = err[0];
        if (spawned != 0)
            throw std::runtime_error("posix_spawn failed");
    }
    // A child that was never reaped is killed with SIGKILL and waited for. This keeps a started
    // program from holding the test's ports or lingering as a zombie after a failed assertion.
    ~ProgramRun() {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(outFd_);
        ::close(errFd_);
    }
    // Copying is refused because the object owns the pid and both descriptors; a copy would kill,
    // wait and close them twice.
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    /// Reads output until `done` holds or the deadline passes; answers whether it held.
    bool waitUntil(const std::function<bool()>& done) {
        const Clock::time_point end = Clock::now() + deadline;
        while (!done()) {
            if (Clock::now() >= end)
                return false;
            drain(100);
        }
        return true;
    }
    /// The exit status once the program has ended by itself (none when it was still running at the
    /// deadline, or was ended by a signal).
    std::optional<int> exitStatus() {
        // Waits up to the deadline for the child to be reaped, then takes whatever output is left
        // without blocking. A child that ran `exit(2)` gives 2. A child killed by a signal gives
        // none, since WIFEXITED is false for it.
        waitUntil([this] { return reap(); });
        drain(0);
        if (!status_ || !WIFEXITED(*status_))
            return std::nullopt;
        return WEXITSTATUS(*status_);
    }
    void signal(int number) { ::kill(pid_, number); }
    // Goes through reap with WNOHANG, so asking whether the child is running also records its
    // status once it has ended.
    bool running() { return !reap(); }

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    // A pid can be waited for only once, so after status_ is set this answers from it. While the
    // child still runs, waitpid with WNOHANG returns 0 and status_ stays empty.
    bool reap() {
        if (status_)
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = status;
        return status_.has_value();
    }
    // The first poll waits on both pipes for up to the timeout and gives up if neither is readable
    // or poll fails. Each pipe is then read in 4096-byte chunks for as long as a zero-timeout poll
    // reports POLLIN. A read of 0 (end of file) or an error ends that pipe's turn.
    void drain(int timeoutMilliseconds) {
        std::array<pollfd, 2> fds{pollfd{outFd_, POLLIN, 0}, pollfd{errFd_, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), timeoutMilliseconds) <= 0)
            return;
        std::array<char, 4096> chunk;
        // `text` points at the member string, so appending through it fills out_ or err_.
        for (auto [fd, text] : {std::pair{outFd_, &out_}, std::pair{errFd_, &err_}}) {
            pollfd one{fd, POLLIN, 0};
            while (::poll(&one, 1, 0) > 0 && (one.revents & POLLIN)) {
                const ssize_t got = ::read(fd, chunk.data(), chunk.size());
                if (got <= 0)
                    break;
                text->append(chunk.data(), static_cast<std::size_t>(got));
            }
        }
    }

    pid_t pid_ = 0;
    int outFd_ = -1;
    int errFd_ = -1;
    // Raw waitpid status, set once by reap. Its presence means the child is gone, and the
    // destructor must then neither kill nor wait.
    std::optional<int> status_;
    std::string out_;
    std::string err_;
};

// One run of the executable: its arguments, the exit status it must give, and matchers for each
// output stream.
struct CommandLineRow {
    const char* name;
    std::vector<std::string> arguments;
    /// None: the program runs (listens) until SIGTERM.
    std::optional<int> exitStatus;
    /// {data} and {config} stand for the folders the program was given.
    ::testing::Matcher<const std::string&> out;
    ::testing::Matcher<const std::string&> err;
};

// Lets gtest print a failing row by its name instead of the raw bytes of the struct.
void PrintTo(const CommandLineRow& row, std::ostream* out) {
    *out << row.name;
}

// Shared by the help row and by UnknownBeforeHelp, which expects the usage text right after the
// error line on stderr.
const char* const usageStart = "Usage: postlark [--help | --version]\n";

// Qt's own options such as -platform offscreen and --style=Fusion are passed over; the first of
// our options then decides. "--version --help" prints only the version. A refused argument gives
// status 2, an empty stdout and a one-line complaint. The row without a status is the control.
std::vector<CommandLineRow> commandLineRows() {
    // The placeholders match because the test rewrites the real folder paths in the output to
    // {data} and {config} before matching.
    const auto usage =
        AllOf(StartsWith(usageStart), HasSubstr("{config}/org.postlark.Postlark/defaults.json\n"),
              HasSubstr("{data}/org.postlark.Postlark\n"), HasSubstr("settings window"));
    const std::string version = "postlark " + std::string(applicationVersion()) + "\n";
    return {
        {"Version", {"--version"}, 0, version, IsEmpty()},
        {"Help", {"--help"}, 0, usage, IsEmpty()},
        {"QtOptionsBeforeTheFirstOfOurs",
         {"-platform", "offscreen", "--style=Fusion", "--version", "--help"},
         0,
         version,
         IsEmpty()},
        {"UnknownOption",
         {"--port=2525"},
         2,
         IsEmpty(),
         StartsWith("postlark: unknown option '--port=2525'\n")},
        {"StrayArgument", {"inbox"}, 2, IsEmpty(), StartsWith("postlark: unexpected argument 'inbox'\n")},
        {"UnknownBeforeHelp",
         {"-reverse", "-v", "--help"},
         2,
         IsEmpty(),
         AllOf(StartsWith(std::string("postlark: unknown option '-v'\n") + usageStart),
               HasSubstr("{data}/org.postlark.Postlark\n"))},
        {"QtOptionsOnlyRun",
         {"-platform", "offscreen", "-reverse"},
         std::nullopt,
         IsEmpty(),
         HasSubstr("Listening on 127.0.0.1:")},
    };
}

class CommandLineOptions : public ::testing::TestWithParam<CommandLineRow> {};

// Each run gets its own temporary data and config folders.
TEST_P(CommandLineOptions, AnswersBeforeListeningOrMakingTheStore) {
    const CommandLineRow& row = GetParam();
    testing::TemporaryDirectory folder;
    const fs::path data = folder.path() / "data";
    const fs::path config = folder.path() / "config";
    fs::create_directories(data);
    fs::create_directories(config / "org.postlark.Postlark");
    const std::uint16_t smtpPort = testing::freePort();
    const std::uint16_t apiPort = testing::freePort();
    // Written as, for example, {"Postlark.Port": 40001, "Postlark.APIEnabled": true,
    // "Postlark.APIPort": 40002}. A program that starts would therefore listen on two ports known
    // to the test, and that listening is what the checks below look for.
    std::ofstream(config / "org.postlark.Postlark" / "defaults.json")
        << R"({"Postlark.Port": )" << smtpPort << R"(, "Postlark.APIEnabled": true, "Postlark.APIPort": )"
        << apiPort << "}";

    // Headless, with every folder of its own here; the sanitizers' settings pass through.
    std::vector<std::string> environment = {
        "HOME=" + (folder.path() / "home").string(), "XDG_DATA_HOME=" + data.string(),
        "XDG_CONFIG_HOME=" + config.string(), "XDG_CACHE_HOME=" + (folder.path() / "cache").string(),
        "QT_QPA_PLATFORM=offscreen"};
    // Only sanitizer options and PATH are taken from the parent. HOME and the XDG folders set
    // above therefore cannot be overridden by the parent's own values.
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        if (text.starts_with("ASAN_OPTIONS=") || text.starts_with("UBSAN_OPTIONS=") ||
            text.starts_with("LSAN_OPTIONS=") || text.starts_with("PATH="))
            environment.emplace_back(text);
    }

    ProgramRun run(row.arguments, environment);
    // The store's folder under the data folder; its existence is the sign that the program made
    // its store.
    const fs::path store = data / "org.postlark.Postlark";
    if (row.exitStatus) {
        // Whatever it does, it does before it ends: nothing may listen on either port meanwhile.
        bool listened = false;
        // Both ports are probed on every round, and a hit is remembered through the OR. Listening
        // at any probed moment counts, though a listen shorter than one round could go unseen.
        ASSERT_TRUE(run.waitUntil([&] {
            listened = listened || isListening(smtpPort) || isListening(apiPort);
            return !run.running();
        })) << "still running: it started instead of answering";
        EXPECT_EQ(run.exitStatus(), row.exitStatus);
        EXPECT_FALSE(listened);
        EXPECT_FALSE(fs::exists(store)) << "the store was made";
        // The test never creates HOME's folder, so any file or folder there was written by the
        // program.
        EXPECT_FALSE(fs::exists(folder.path() / "home")) << "something was written under HOME";
    } else {
        // The control row: Qt's options alone start the program, which the checks above would see.
        ASSERT_TRUE(run.waitUntil([&] { return isListening(smtpPort) && isListening(apiPort); }))
            << run.err();
        EXPECT_TRUE(fs::exists(store));
        // SIGTERM must end the running program with status 0.
        run.signal(SIGTERM);
        EXPECT_EQ(run.exitStatus(), 0);
    }
    // The matchers speak of {data} and {config}; the output is given the same names back.
    const auto named = [&](std::string text) {
        for (const auto& [name, value] : {std::pair{std::string("{data}"), data.string()},
                                          std::pair{std::string("{config}"), config.string()}})
            for (std::size_t at = text.find(value); at != std::string::npos; at = text.find(value, at + 1))
                text.replace(at, value.size(), name);
        return text;
    };
    EXPECT_THAT(named(run.out()), row.out);
    EXPECT_THAT(named(run.err()), row.err);
}

// The generator names each test after its row, so row names must be unique identifiers made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineOptions, ::testing::ValuesIn(commandLineRows()),
                         [](const ::testing::TestParamInfo<CommandLineRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace postlark
