// install_location_bench.cpp - install-location figures: status detection, moving a 200 MB program
// file (total time and the longest main-thread stall), and the handover to the moved copy (from the
// click to the new process accepting SMTP connections). Prints figures; asserts nothing.
#include "BenchTiming.hpp"

#include "inbox/InboxBackend.hpp"
#include "platform/SystemInstallProbes.hpp"
#include "shell/AppInstallLocation.hpp"
#include "shell/AppRelocator.hpp"
#include "support/FakeInstallProbes.hpp"
#include "support/TemporaryDirectory.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace postlark;
namespace fs = std::filesystem;
using postlark::bench::Clock;
using postlark::bench::millisecondsSince;

/// The longest gap between turns of the main loop while it runs, sampled every millisecond.
class StallMeter {
public:
    // The 1 ms precise timer fires on each turn of the main loop, and each timeout measures the
    // time since the previous one. A busy main thread delays the next timeout, so a 50 ms block
    // shows up as a gap of about 50 ms. The figure never falls below the nominal 1 ms interval.
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.nsecsElapsed() / 1e6);
            clock_.restart();
        });
        clock_.start();
        timer_.start();
    }
    double longestMilliseconds() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double longest_ = 0;
};

// Runs a nested event loop until the relocator's callback stores the outcome and quits it. The
// loop object is passed to relocate as the callback's context, and main-thread events keep flowing
// while the move runs.
RelocationService::Result relocateAndWait(AppRelocator& relocator) {
    QEventLoop loop;
    std::optional<RelocationService::Result> result;
    relocator.relocate(&loop, [&](const RelocationService::Result& outcome) {
        result = outcome;
        loop.quit();
    });
    loop.exec();
    return *result;
}

bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Binds to port 0 on loopback so the kernel picks an unused port. It reads that port back and
// closes the socket, which leaves the port free for the backend and the moved copy to bind.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

/// The handover's application side: the listeners of an in-process backend.
class BackendHost : public RelaunchHost {
public:
    explicit BackendHost(InboxBackend& backend) : backend_(backend) {}
    // Records whether SMTP was running before stop() and reports it on a later event-loop turn
    // through a zero-delay single shot, never from inside this call. That later turn is why main
    // has to pump events after relaunching.
    void stopListeners(std::function<void(bool)> stopped) override {
        bool wereRunning = backend_.isSMTPRunning();
        backend_.stop();
        QTimer::singleShot(0, [stopped = std::move(stopped), wereRunning] { stopped(wereRunning); });
    }
    void startListeners() override { backend_.start(); }
    // Notes the time instead of exiting, so the benchmark keeps running and can time the new
    // process's start-up.
    void quit() override { quitAt = Clock::now(); }
    std::optional<Clock::time_point> quitAt;

private:
    InboxBackend& backend_;
};

/// The real launcher's start, keeping the new process's id so the benchmark can end it.
class RecordingLauncher : public ProgramLauncher {
public:
    // The child inherits the given environment minus DISPLAY and WAYLAND_DISPLAY. startDetached
    // writes the child's id into pid; on failure, Qt's error text is handed back.
    bool startDetached(const QString& program, const QProcessEnvironment& environment,
                       QString& error) override {
        QProcess process;
        process.setProgram(program);
        QProcessEnvironment headless = environment;
        headless.remove(QStringLiteral("DISPLAY"));
        headless.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(headless);
        if (process.startDetached(&pid))
            return true;
        error = process.errorString();
        return false;
    }
    qint64 pid = 0;
};

// Writes whole 1 MiB blocks, so the file size rounds up to a multiple of 1 MiB; 200u << 20 is
// exactly 200 blocks. Each block holds the pattern i * 131 truncated to a byte, so the content is
// not all zero bytes.
void writeFile(const fs::path& path, std::size_t size) {
    fs::create_directories(path.parent_path());
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 131);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t written = 0; written < size; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    testing::TemporaryDirectory directory;
    const fs::path home = directory.path() / "home";
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    directory.pointXDGFoldersHere();

    {
        auto start = Clock::now();
        auto status = AppInstallLocation::detectStatus(SystemInstallProbes::shared());
        // The first call is timed on its own, apart from the 1000 repeated calls. The per-call
        // figure converts milliseconds to microseconds, so 12 ms over 1000 rounds prints 12.0 us.
        double first = millisecondsSince(start);
        constexpr int rounds = 1000;
        start = Clock::now();
        for (int i = 0; i < rounds; ++i)
            status = AppInstallLocation::detectStatus(SystemInstallProbes::shared());
        std::printf("status detection: first %.3f ms, then %.1f us each (status %d)\n", first,
                    millisecondsSince(start) * 1000 / rounds, static_cast<int>(status));
    }

    RecordingLauncher launcher;
    {
        testing::FakeInstallProbes probes;
        probes.home = home;
        probes.program = home / "Downloads/Big.AppImage";
        writeFile(probes.program, 200u << 20);
        // This backend is never started; the move phase only needs a host object.
        InboxBackend unused(ServerConfiguration{}, directory.path() / "store-unused");
        BackendHost host(unused);
        AppRelocator relocator(probes, launcher, host);
        // The meter starts here, so its longest gap covers the relocation and its nested loop.
        StallMeter meter;
        auto start = Clock::now();
        auto result = relocateAndWait(relocator);
        std::printf("relocation of 200 MB: %.0f ms total, longest main-thread stall %.1f ms (%s)\n",
                    millisecondsSince(start), meter.longestMilliseconds(),
                    std::holds_alternative<fs::path>(result)
                        ? "moved"
                        : std::get<RelocationError>(result).description().c_str());
        // Clears home/Applications and the XDG trash folder, because the handover phase below
        // reuses the same home.
        fs::remove_all(home / "Applications");
        fs::remove_all(directory.path() / "XDG_DATA_HOME/Trash");
    }

    {
        const int port = freePort();
        // The moved copy reads its port from the same settings file.
        const fs::path settings = directory.path() / "XDG_CONFIG_HOME/org.postlark.Postlark";
        fs::create_directories(settings);
        std::ofstream(settings / "defaults.json") << "{\"Postlark.Port\": " << port << "}";
        testing::FakeInstallProbes probes;
        probes.home = home;
        probes.program = home / "Downloads/postlark";
        fs::create_directories(probes.program.parent_path());
        fs::copy_file(POSTLARK_EXECUTABLE, probes.program);
        ServerConfiguration configuration;
        // The in-process backend listens on the same port the settings file gives the moved copy.
        // Once the old listener stops, a successful connection can only come from the new process.
        configuration.port = port;
        InboxBackend backend(configuration, directory.path() / "store");
        backend.start();
        BackendHost host(backend);
        AppRelocator relocator(probes, launcher, host);

        auto click = Clock::now();
        auto result = relocateAndWait(relocator);
        double moved = millisecondsSince(click);
        if (!std::holds_alternative<fs::path>(result)) {
            std::printf("handover: move failed: %s\n",
                        std::get<RelocationError>(result).description().c_str());
            return 1;
        }
        relocator.relaunch(std::get<fs::path>(result));
        // Pumps events until the host's quit is called, which follows the queued stopListeners
        // answer. Both waiting loops share one 10 s limit counted from the click.
        while (!host.quitAt && millisecondsSince(click) < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Polls every millisecond for the port to accept a connection. The printed time then spans
        // the move, the relaunch and the new process's start-up.
        while (!accepts(port) && millisecondsSince(click) < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::printf("handover: move %.0f ms, click to the new process listening %.0f ms (program %.1f MB)\n",
                    moved, millisecondsSince(click), fs::file_size(std::get<fs::path>(result)) / 1e6);
        // Ends the launched copy, then waits 200 ms before main returns and the temporary
        // directory is destroyed.
        if (launcher.pid > 0)
            ::kill(static_cast<pid_t>(launcher.pid), SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return 0;
}
