// EmailStorageIngest.cpp - storing a newly captured message.
#include "store/EmailStorage.hpp"

#include "model/HeaderDecoding.hpp"
#include "platform/AtomicFile.hpp"
#include "store/ContentDigest.hpp"
#include "store/LightRecord.hpp"
#include "store/SearchTextWriter.hpp"
#include "store/StoreFileSystem.hpp"
#include "store/StoreLayout.hpp"
#include "store/StoredRecordBuilder.hpp"
#include "text/UTF8.hpp"

#include <exception>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace postlark {

namespace fs = std::filesystem;

namespace {

/// Below this size a file's write and the work beside it run one after the other: a thread would
/// cost more than it saves.
constexpr std::size_t overlapThreshold = 256 * 1024;

/// Runs `write`, then answers `work()`. When `overlap` is set, `write` runs on a helper thread while
/// `work` runs here (both must only read what they share); a failure of `write` is still reported
/// before one of `work`, as if one had run after the other.
template <class Write, class Work> auto afterWrite(bool overlap, const Write& write, const Work& work) {
    std::exception_ptr writeError;
    std::thread writer;
    if (overlap) {
        try {
            writer = std::thread([&] {
                try {
                    write();
                } catch (...) {
                    writeError = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // no thread to spare: one after the other
        }
    }
    if (!writer.joinable()) {
        write();
        return work();
    }
    std::optional<decltype(work())> result;
    std::exception_ptr workError;
    try {
        result.emplace(work());
    } catch (...) {
        workError = std::current_exception();
    }
    writer.join();
    if (writeError)
        std::rethrow_exception(writeError);
    if (workError)
        std::rethrow_exception(workError);
    return std::move(*result);
}

} // namespace

// MARK: - Ingest

MessagePtr EmailStorage::store(std::string_view raw, const std::string& envelopeFrom,
                               const std::vector<std::string>& recipients, const std::string& mailbox) {
    const UUID id = UUID::random();
    const fs::path staging = root_ / stagingFolderName / id.string();
    // Claimed before the directory exists: a load meanwhile leaves the id's directory alone. Once the
    // index is loaded the claim takes only the staging lock, not the store's, which the stores that
    // publish meanwhile hold.
    if (indexLoaded_.load(std::memory_order_acquire)) {
        std::lock_guard lock(stagingMutex_);
        staging_.insert(id);
    } else {
        std::lock_guard lock(mutex_);
        ensureIndexLoaded();
        std::lock_guard stagingLock(stagingMutex_);
        staging_.insert(id);
    }
    // Whatever happens below, the staging directory is this call's to remove and nobody else's.
    auto forget = [&] {
        std::lock_guard lock(stagingMutex_);
        staging_.erase(id);
    };
    auto discard = [&] {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        forget();
    };

    std::string folder;
    std::optional<EmailMessage> written;
    std::uint64_t textsKey = 0;
    try {
        // Outside the lock, like every write of the message; the root may have been removed while
        // we run, and the staging folder lies inside it.
        StoreFileSystem::createDirectory(staging);
        // A folder whose name is not UTF-8 is one the load leaves out: the name is made UTF-8 first.
        folder = sanitizedPathComponent(repairUTF8(mailbox)).value_or(std::string(anonymousFolderName));
        // A mailbox name longer than the file system allows would make every capture for it fail.
        folder = std::string(StoreFileSystem::truncatedName(folder, nameLimit()));
        written = writeMessage(staging, id, folder, raw, envelopeFrom, recipients, textsKey);
        if (beforePublish_)
            beforePublish_(id);
    } catch (...) {
        discard();
        throw;
    }

    // The light record (its snippet) is made before the locks.
    MessagePtr stored = LightRecord::make(std::move(*written), rootShared_, textsKey);
    // Only a completely written message enters its folder, in one step, and then the index. Stores
    // move side by side, holding off only the removal of whole folders until their message is indexed,
    // so that none lands in a folder as it goes; the store's lock covers the index alone.
    std::shared_lock folders(folderMutex_);
    try {
        const fs::path folderDirectory = root_ / folder;
        const fs::path destination = folderDirectory / id.string();
        // The folder nearly always exists: the move alone, and only when it fails is the folder
        // made (or found to be a file) before one more try.
        try {
            StoreFileSystem::moveDirectory(staging, destination);
        } catch (const fs::filesystem_error& error) {
            if (error.code() != std::errc::no_such_file_or_directory &&
                error.code() != std::errc::not_a_directory)
                throw;
            StoreFileSystem::ensureDirectory(folderDirectory);
            StoreFileSystem::moveDirectory(staging, destination);
        }
    } catch (...) {
        discard();
        throw;
    }
    // The staging directory is gone: nothing is left for a load to keep.
    forget();
    // The observer hears of the new message once this lock is released; a folder removal may go
    // ahead once the message is in the index it clears, so the folders' lock is not held meanwhile.
    ChangeLock lock(*this);
    folders.unlock();
    ensureIndexLoaded();
    index_.addFolder(folder);
    index_.upsert(stored);
    textWriter_->add(stored);
    return stored;
}

EmailMessage EmailStorage::writeMessage(const fs::path& directory, const UUID& id, const std::string& folder,
                                        std::string_view raw, const std::string& envelopeFrom,
                                        const std::vector<std::string>& recipients,
                                        std::uint64_t& textsKey) const {
    // raw.eml keeps the bytes exactly as received; the parser reads the same bytes. No reader looks
    // into the staging directory, which appears in its folder in one step once complete, so its
    // files are written in place.
    fs::path rawFile = directory / StoreLayout::rawFileName;
    // A large message's file is written while it is parsed.
    ParsedEmail parsed = afterWrite(
        raw.size() >= overlapThreshold, [&] { AtomicFile::writeNew(rawFile, raw); },
        [&] { return parser_.parse(raw); });

    // Paths in the record name the message's final place, folder/ID, not the staging directory.
    const StoredRecordBuilder::Filing filing{
        id, folder, id.string(), directory, std::nullopt, static_cast<std::int64_t>(raw.size()), nameLimit()};
    // A large attachment's digests are computed while its file is written.
    auto placeAttachment = [](const fs::path& file, std::string_view bytes) {
        return afterWrite(
            bytes.size() >= overlapThreshold, [&] { AtomicFile::writeNew(file, bytes); },
            [&] { return EmailAttachment::Checksums::compute(bytes); });
    };
    EmailMessage record = StoredRecordBuilder::make(
        std::move(parsed), filing, StoredRecordBuilder::Envelope{envelopeFrom, recipients}, placeAttachment);
    const std::string json = encodeMetadataJSON(record);
    AtomicFile::writeNew(directory / StoreLayout::metadataFileName, json);
    textsKey = ContentDigest::of(json);
    return record;
}

std::size_t EmailStorage::nameLimit() const {
    // One file system holds the root and everything below it; ask it once, not per message.
    std::size_t limit = nameLimit_.load(std::memory_order_relaxed);
    if (limit == 0) {
        limit = StoreFileSystem::maxFileNameBytes(root_);
        nameLimit_.store(limit, std::memory_order_relaxed);
    }
    return limit;
}

} // namespace postlark
