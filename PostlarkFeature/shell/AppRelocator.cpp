// AppRelocator.cpp - moves the running program file into ~/Applications and reopens it there.
#include "shell/AppRelocator.hpp"

#include "platform/AppPaths.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/SystemLog.hpp"
#include "shell/AppInstallLocation.hpp"
// Asio has a member named `emit`, which Qt defines away as a keyword.
#pragma push_macro("emit")
#undef emit
#include "platform/TaskPool.hpp"
#pragma pop_macro("emit")

#include <QFile>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace postlark {

namespace fs = std::filesystem;

namespace {

void log(const std::string& line) {
    systemLog("AppRelocator: " + line);
}

/// One move as decided on the main thread, carried out on the task pool.
struct Move {
    fs::path source;
    fs::path destination;
    fs::path target;
};

std::string copyFailure(const fs::path& destination, const std::string& reason) {
    return "Couldn't copy Postlark to " + destination.string() + ": " + reason;
}

bool isSameFile(const fs::path& first, const fs::path& second) {
    struct stat a {};
    struct stat b {};
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

/// Copies `source` into a new hidden file in `folder` with the source's mode, flushed to the
/// device; returns its path. Throws std::system_error, leaving no file behind.
fs::path copyToTemporary(const fs::path& source, const fs::path& folder) {
    const auto fail = [](int error) { throw std::system_error(error, std::generic_category()); };
    FileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (input.get() < 0 || ::fstat(input.get(), &info) != 0)
        fail(errno);
    std::string name =
        (folder / std::string(".").append(source.filename().string()).append(".XXXXXX")).string();
    FileDescriptor output(::mkostemp(name.data(), O_CLOEXEC));
    if (output.get() < 0)
        fail(errno);
    const auto discard = [&](int error) {
        output.close();
        ::unlink(name.c_str());
        fail(error);
    };
    // sendfile copies inside the kernel; it reads until the end, whatever st_size said.
    for (;;) {
        ssize_t copied = ::sendfile(output.get(), input.get(), nullptr, 1 << 30);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0)
            discard(errno);
        if (copied == 0)
            break;
    }
    if (::fchmod(output.get(), info.st_mode & 07777) != 0 || ::fsync(output.get()) != 0)
        discard(errno);
    if (output.close() != 0) {
        int error = errno;
        ::unlink(name.c_str());
        fail(error);
    }
    return name;
}

/// Moves `path` to the freedesktop Trash; the empty text on success, else why not.
std::string moveToTrash(const fs::path& path) {
    // When Qt cannot make $XDG_DATA_HOME/Trash (its parent missing, as for a new user) it takes the
    // empty location for the working folder and moves the file into "./files". So the home trash
    // is made here first, with the mode the trash rules ask for.
    const fs::path homeTrash = AppPaths::dataHome() / "Trash";
    std::error_code error;
    fs::create_directories(AppPaths::dataHome(), error);
    if (::mkdir(homeTrash.c_str(), 0700) != 0 && errno != EEXIST)
        return std::strerror(errno);
    if (!fs::is_directory(homeTrash, error))
        return "the Trash folder " + homeTrash.string() + " is not a folder";
    QFile file(QFile::decodeName(path.c_str()));
    if (file.moveToTrash())
        return {};
    return file.errorString().toStdString();
}

void trashOriginal(const InstallProbes& probes, const fs::path& source) {
    if (probes.isOnReadOnlyVolume(source)) {
        log("Source is on a read-only volume; leaving it alone");
        return;
    }
    std::string failure = moveToTrash(source);
    if (failure.empty())
        log("Moved the original copy to the Trash");
    else
        log("Couldn't remove the original: " + failure);
}

/// The file work of a move, on the task pool: copy, then replace, then tidy up.
RelocationService::Result carryOut(const InstallProbes& probes, const Move& move) {
    fs::path temporary;
    try {
        temporary = copyToTemporary(move.source, move.destination);
    } catch (const std::system_error& error) {
        return RelocationError(RelocationError::Kind::copyFailed,
                               copyFailure(move.destination, error.code().message()));
    }
    struct stat existing {};
    if (::lstat(move.target.c_str(), &existing) == 0) {
        std::string failure = moveToTrash(move.target);
        if (!failure.empty()) {
            ::unlink(temporary.c_str());
            log("Couldn't trash " + move.target.string() + ": " + failure);
            return RelocationError(RelocationError::Kind::replaceRefused,
                                   std::string(AppRelocator::destinationDisplayName));
        }
        log("Moved existing copy at destination to the Trash");
    }
    // rename replaces whatever name is left at the target, a symbolic link included, and never
    // writes through it.
    if (::rename(temporary.c_str(), move.target.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return RelocationError(RelocationError::Kind::copyFailed,
                               copyFailure(move.destination, std::strerror(error)));
    }
    log("Cleared quarantine flag (status " + std::to_string(probes.clearDownloadMarker(move.target)) + ")");
    trashOriginal(probes, move.source);
    return move.target;
}

} // namespace

AppRelocator::AppRelocator(const InstallProbes& probes, ProgramLauncher& launcher, RelaunchHost& host)
    : probes_(probes), launcher_(launcher), host_(host) {}

bool AppRelocator::canRelocate() {
    const fs::path program = probes_.programPath();
    return !probes_.isSandboxed() && !program.empty() &&
           !AppInstallLocation::isInsideApplicationsFolder(program, probes_) &&
           destinationFolder().has_value();
}

std::optional<fs::path> AppRelocator::destinationFolder() {
    const fs::path folder = probes_.homeDirectory() / "Applications";
    std::error_code error;
    if (fs::symlink_status(folder, error).type() != fs::file_type::not_found) {
        if (probes_.isWritableFolder(folder))
            return folder;
        return std::nullopt;
    }
    fs::create_directories(folder, error);
    if (error) {
        log("Couldn't create ~/Applications: " + error.message());
        return std::nullopt;
    }
    return folder;
}

void AppRelocator::relocate(QObject* context, std::function<void(const Result&)> done) {
    const auto answerLater = [context, &done](const RelocationError& error) {
        QTimer::singleShot(0, context, [done = std::move(done), error] { done(error); });
    };
    if (probes_.isSandboxed())
        return answerLater(RelocationError(RelocationError::Kind::sandboxed));
    const fs::path program = probes_.programPath();
    if (!program.empty() && AppInstallLocation::isInsideApplicationsFolder(program, probes_))
        return answerLater(RelocationError(RelocationError::Kind::alreadyInstalled));
    const std::optional<fs::path> destination = destinationFolder();
    if (!destination)
        return answerLater(RelocationError(RelocationError::Kind::noWritableApplicationsFolder));
    if (program.empty())
        return answerLater(
            RelocationError(RelocationError::Kind::copyFailed,
                            copyFailure(*destination, "the running program file wasn't found")));
    Move move{program, *destination, *destination / program.filename()};
    // A source already in the destination, or another name of the target, would be trashed as the
    // "original" after the copy replaced it: nothing would be left installed.
    if (AppInstallLocation::isBelow(AppInstallLocation::resolved(move.source),
                                    AppInstallLocation::resolved(move.destination)) ||
        isSameFile(move.source, move.target))
        return answerLater(RelocationError(RelocationError::Kind::alreadyInstalled));
    log("Relocating " + move.source.string() + " to " + move.target.string());

    QPromise<Result> promise;
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        const Result result = watcher->result();
        watcher->deleteLater();
        done(result);
    });
    watcher->setFuture(promise.future());
    promise.start();
    asio::post(sharedTaskPool(), [promise = std::move(promise), move, &probes = probes_]() mutable {
        promise.addResult(carryOut(probes, move));
        promise.finish();
    });
}

void AppRelocator::relaunch(const fs::path& target) {
    host_.stopListeners([this, target](bool wereRunning) {
        QString error;
        if (launcher_.startDetached(QFile::decodeName(target.c_str()), relaunchEnvironment(), error)) {
            log("Reopened from " + target.string());
            host_.quit();
            return;
        }
        log("Couldn't reopen from " + target.string() + ": " + error.toStdString());
        if (wereRunning)
            host_.startListeners();
    });
}

QProcessEnvironment AppRelocator::relaunchEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"APPIMAGE", "APPDIR", "ARGV0", "OWD"})
        environment.remove(QString::fromLatin1(variable));
    return environment;
}

} // namespace postlark
