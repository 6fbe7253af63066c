// EmailStorage.cpp - the on-disk message store: layout, ingest, index loading, queries, mutations.
#include "store/EmailStorage.hpp"

#include "model/HeaderDecoding.hpp"
#include "model/MessageTags.hpp"
#include "platform/AppPaths.hpp"
#include "store/StoreAttachmentNames.hpp"
#include "store/StoreFileSystem.hpp"
#include "text/CaseFolding.hpp"
#include "text/UnicodeSets.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace postlark {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view rawFileName = "raw.eml";
constexpr std::string_view metadataFileName = "metadata.json";
constexpr std::string_view attachmentsDirectoryName = "Attachments";

/// The path text without trailing "/" (the root "/" stays).
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string lastPathComponent(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// A folder name that is exactly one path component below the root.
bool isSingleComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += separator;
        result += parts[i];
    }
    return result;
}

/// A directory entry of a listing: its name and path.
struct ListedDirectory {
    std::string name;
    fs::path path;
};

/// The directories in `directory`, hidden ones included or not; nothing when the directory cannot be
/// listed. Entries whose type cannot be learned are passed over, and so are symbolic links: a link is
/// not a directory of the store, and following one would let the store read or move mail elsewhere.
std::optional<std::vector<ListedDirectory>> listDirectories(const fs::path& directory, bool includeHidden) {
    std::error_code error;
    fs::directory_iterator it(directory, error);
    if (error)
        return std::nullopt;
    std::vector<ListedDirectory> result;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break; // what was listed so far still counts
        std::string name = it->path().filename().string();
        if (!includeHidden && name.starts_with('.'))
            continue;
        std::error_code typeError;
        const fs::file_status status = it->symlink_status(typeError);
        if (typeError || !fs::is_directory(status))
            continue;
        result.push_back({std::move(name), it->path()});
    }
    return result;
}

/// The folders the store visits: directories directly under the root that are ".Trash" or not hidden.
std::optional<std::vector<ListedDirectory>> listFolders(const fs::path& root) {
    auto entries = listDirectories(root, true);
    if (!entries)
        return std::nullopt;
    std::erase_if(*entries, [](const ListedDirectory& entry) {
        return entry.name.starts_with('.') && entry.name != trashFolderName;
    });
    return entries;
}

MessagePtr shared(EmailMessage message) {
    return std::make_shared<const EmailMessage>(std::move(message));
}

/// A message directory found by a scan, with the folder that holds it.
struct MessageDirectory {
    std::string folder;
    fs::path path;
};

/// Runs work(0) ... work(count - 1) on a few threads of its own (never on the shared task pool, whose
/// threads may be the very ones waiting for the store). `work` must not throw.
template <class Work> void parallelFor(std::size_t count, const Work& work) {
    constexpr std::size_t minimumPerThread = 128;
    std::size_t threads = std::min<std::size_t>(
        {std::max(1u, std::thread::hardware_concurrency()), 8, count / minimumPerThread});
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i);
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error&) {
            break; // no more threads: the others share the work
        }
    }
    run();
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace

// MARK: - Construction and paths

EmailStorage::EmailStorage(std::optional<fs::path> root) {
    if (root) {
        root_ = *root;
    } else {
        root_ = AppPaths::storeRoot();
        if (root_.empty())
            throw StoreError("Unable to resolve application support directory");
    }
    root_ = fs::path(withoutTrailingSlash(root_.string()));
    StoreFileSystem::ensureDirectory(root_);
}

std::filesystem::path EmailStorage::rawURL(const EmailMessage& message) const {
    return root_ / message.rawDataRelativePath;
}

std::filesystem::path EmailStorage::attachmentURL(const EmailAttachment& attachment) const {
    return root_ / attachment.storage.relativePath;
}

std::string EmailStorage::relativePath(const fs::path& url) const {
    std::string path = withoutTrailingSlash(url.string());
    const std::string rootPath = root_.string();
    if (path == rootPath)
        return {};
    if (rootPath == "/")
        return path.starts_with('/') ? path.substr(1) : lastPathComponent(path);
    // Only a whole-component prefix is inside the root: /r2/x is not below /r.
    if (path.size() > rootPath.size() && path.starts_with(rootPath) && path[rootPath.size()] == '/')
        return path.substr(rootPath.size() + 1);
    return lastPathComponent(path);
}

fs::path EmailStorage::messageDirectory(const EmailMessage& message) const {
    return (root_ / message.rawDataRelativePath).parent_path();
}

namespace {

/// The message directory of a record whose raw path has the store's shape folder/ID/raw.eml (at least
/// two directory components, none empty, "." or ".."). Moves and removals use only such directories:
/// an empty or hand-edited path must never make them act on the root, a whole folder or anything
/// outside the store.
std::optional<std::string> messageDirectoryRelative(const std::string& rawDataRelativePath) {
    if (rawDataRelativePath.empty() || rawDataRelativePath.front() == '/')
        return std::nullopt;
    std::size_t slash = rawDataRelativePath.rfind('/');
    if (slash == std::string::npos)
        return std::nullopt;
    std::string directory = rawDataRelativePath.substr(0, slash);
    std::size_t components = 0;
    std::size_t start = 0;
    while (start <= directory.size()) {
        std::size_t end = directory.find('/', start);
        if (end == std::string::npos)
            end = directory.size();
        if (!isSingleComponent(std::string_view(directory).substr(start, end - start)))
            return std::nullopt;
        ++components;
        start = end + 1;
    }
    if (components < 2)
        return std::nullopt;
    return directory;
}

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
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    StoreFileSystem::ensureDirectory(root_); // the root may have been removed while we run

    std::string folder = sanitizedPathComponent(mailbox).value_or(std::string(anonymousFolderName));
    // A mailbox name longer than the file system allows would make every capture for it fail.
    folder = std::string(StoreFileSystem::truncatedName(folder, StoreFileSystem::maxFileNameBytes(root_)));
    fs::path folderDirectory = root_ / folder;
    StoreFileSystem::ensureDirectory(folderDirectory);

    UUID id = UUID::random();
    fs::path directory = folderDirectory / id.string();
    StoreFileSystem::ensureDirectory(directory);

    // raw.eml keeps the bytes exactly as received; the parser reads the same bytes.
    fs::path rawFile = directory / rawFileName;
    // A large message's file is written while it is parsed.
    ParsedEmail parsed = afterWrite(
        raw.size() >= overlapThreshold, [&] { StoreFileSystem::writeAtomically(rawFile, raw); },
        [&] { return parser_.parse(raw); });

    std::vector<EmailAttachment> attachments;
    if (!parsed.attachments.empty()) {
        fs::path attachmentsDirectory = directory / attachmentsDirectoryName;
        StoreFileSystem::ensureDirectory(attachmentsDirectory);
        StoreAttachmentNames names(StoreFileSystem::maxFileNameBytes(attachmentsDirectory));
        attachments.reserve(parsed.attachments.size());
        for (const ParsedAttachment& part : parsed.attachments) {
            // The record keeps the parser's name for display; the file gets a distinct, short-enough name.
            fs::path file = attachmentsDirectory / names.claim(part.fileName);
            // A large attachment's digests are computed while its file is written.
            EmailAttachment::Checksums checksums = afterWrite(
                part.data.size() >= overlapThreshold,
                [&] { StoreFileSystem::writeAtomically(file, part.data); },
                [&] { return EmailAttachment::Checksums::compute(part.data); });
            attachments.emplace_back(UUID::random(), part.fileName, part.mimeType,
                                     static_cast<std::int64_t>(part.data.size()),
                                     EmailAttachment::Storage::file(relativePath(file)), part.contentID,
                                     part.partID, part.disposition, std::move(checksums));
        }
    }

    std::map<std::string, std::string> headers = std::move(parsed.headers);
    headers["Envelope-From"] = envelopeFrom;
    headers["Envelope-To"] = joined(recipients, ", ");

    EmailMessage record(id, folder, Date::now(), envelopeFrom, recipients, std::move(parsed.subject),
                        std::move(parsed.htmlBody), std::move(parsed.textBody), std::move(parsed.bodyPreview),
                        std::move(parsed.plainTextBody), relativePath(rawFile),
                        static_cast<std::int64_t>(raw.size()), std::move(attachments), std::move(headers),
                        false, std::nullopt, {});
    StoreFileSystem::writeAtomically(directory / metadataFileName, encodeMetadataJSON(record));

    // Only a completely written message enters the index.
    cache_.addFolder(folder);
    MessagePtr stored = shared(std::move(record));
    cache_.upsert(stored);
    return stored;
}

// MARK: - Index loading

void EmailStorage::ensureIndexLoaded() {
    if (cacheLoaded_)
        return;
    backfillContentIDsIfNeeded();
    cache_ = loadIndex();
    cacheLoaded_ = true;
}

void EmailStorage::reloadIndex() {
    std::lock_guard lock(mutex_);
    cacheLoaded_ = false;
    backfillContentIDsIfNeeded();
    cache_ = loadIndex();
    cacheLoaded_ = true;
}

MessageIndex EmailStorage::loadIndex() {
    auto folders = listFolders(root_);
    if (!folders)
        return MessageIndex{};
    std::set<std::string> folderNames;
    std::vector<MessageDirectory> candidates;
    for (const ListedDirectory& folder : *folders) {
        folderNames.insert(folder.name);
        auto messageDirectories = listDirectories(folder.path, false);
        if (!messageDirectories)
            continue;
        for (ListedDirectory& directory : *messageDirectories)
            candidates.push_back({folder.name, std::move(directory.path)});
    }

    // Reading and decoding the metadata.json files is nearly all of the load's cost; it is spread over
    // a few threads, and the results are taken in listing order.
    std::vector<std::optional<EmailMessage>> decoded(candidates.size());
    parallelFor(candidates.size(), [&](std::size_t i) {
        fs::path metadataFile = candidates[i].path / metadataFileName;
        std::error_code error;
        if (!fs::exists(metadataFile, error))
            return;
        try {
            decoded[i] = decodeMetadataJSON(StoreFileSystem::readFile(metadataFile));
        } catch (const std::exception&) {
            // unreadable: left out of every listing, its files stay on disk
        }
    });

    std::vector<MessagePtr> records;
    records.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!decoded[i])
            continue;
        EmailMessage& record = *decoded[i];
        if (!record.size)
            record.size = backfillSize(record, candidates[i].path, candidates[i].path / metadataFileName);
        // The directory that holds the message decides its folder, whatever the file says.
        record.folder = candidates[i].folder;
        records.push_back(shared(std::move(record)));
    }
    return MessageIndex::build(records, std::move(folderNames));
}

std::optional<std::int64_t> EmailStorage::backfillSize(const EmailMessage& record,
                                                       const fs::path& messageDirectory,
                                                       const fs::path& metadataURL) {
    std::error_code error;
    auto size = fs::file_size(messageDirectory / rawFileName, error);
    if (error)
        return std::nullopt;
    EmailMessage repaired = record;
    repaired.size = static_cast<std::int64_t>(size);
    try {
        StoreFileSystem::writeAtomically(metadataURL, encodeMetadataJSON(repaired));
    } catch (const std::exception&) {
        // The index still gets the size; the file is repaired at a later load.
    }
    return repaired.size;
}

void EmailStorage::backfillContentIDsIfNeeded() {
    fs::path marker = root_ / contentIDBackfillMarker;
    std::error_code error;
    if (fs::exists(marker, error))
        return;
    auto folders = listFolders(root_);
    if (!folders)
        return; // try again at the next load
    std::vector<fs::path> directories;
    for (const ListedDirectory& folder : *folders) {
        auto messageDirectories = listDirectories(folder.path, false);
        if (!messageDirectories)
            continue;
        for (ListedDirectory& directory : *messageDirectories)
            directories.push_back(std::move(directory.path));
    }
    // Each repair touches only its own message directory.
    parallelFor(directories.size(), [&](std::size_t i) { backfillContentIDs(directories[i]); });
    int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

void EmailStorage::backfillContentIDs(const fs::path& messageDirectory) {
    fs::path metadataFile = messageDirectory / metadataFileName;
    EmailMessage record;
    try {
        record = decodeMetadataJSON(StoreFileSystem::readFile(metadataFile));
    } catch (const std::exception&) {
        return;
    }
    bool missing = std::any_of(record.attachments.begin(), record.attachments.end(),
                               [](const EmailAttachment& attachment) { return !attachment.contentID; });
    if (!missing)
        return;

    std::map<std::string, std::string> contentIDs;
    try {
        // The parser gets the stored bytes exactly as they are, as at ingest. The repair runs on
        // several threads and a parser instance is for one thread at a time, so each uses its own.
        ParsedEmail parsed = EmailParser{}.parse(StoreFileSystem::readFile(messageDirectory / rawFileName));
        for (const ParsedAttachment& part : parsed.attachments)
            if (part.contentID)
                contentIDs.emplace(part.fileName, *part.contentID); // the first of equal names wins
    } catch (const std::exception&) {
        return;
    }
    if (contentIDs.empty())
        return;

    bool changed = false;
    for (EmailAttachment& attachment : record.attachments) {
        if (attachment.contentID)
            continue;
        auto found = contentIDs.find(attachment.fileName);
        if (found == contentIDs.end())
            continue;
        attachment.contentID = found->second;
        changed = true;
    }
    if (!changed)
        return;
    try {
        StoreFileSystem::writeAtomically(metadataFile, encodeMetadataJSON(record));
    } catch (const std::exception&) {
    }
}

// MARK: - Queries

std::vector<Mailbox> EmailStorage::mailboxes() {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    // Status and listing requests ask for this far more often than mail changes; rebuilding it costs
    // a lookup per message, a copy of the cached listing only shares the records.
    if (mailboxesGeneration_ != cache_.generation()) {
        mailboxesSnapshot_ = buildMailboxesLocked();
        mailboxesGeneration_ = cache_.generation();
    }
    return mailboxesSnapshot_;
}

std::vector<Mailbox> EmailStorage::buildMailboxesLocked() const {
    std::map<std::string, std::vector<MessagePtr>> byFolder;
    for (const std::string& folder : cache_.folders())
        byFolder[folder];
    std::size_t count = cache_.size(true);
    for (std::size_t position = 0; position < count; ++position)
        if (const MessagePtr& record = cache_.at(position, true))
            byFolder[record->folder].push_back(record);

    std::vector<std::pair<std::string, Mailbox>> sorted;
    std::optional<Mailbox> trash;
    for (auto& [name, messages] : byFolder) {
        if (name == trashFolderName)
            trash = Mailbox{name, std::move(messages)};
        else
            sorted.emplace_back(CaseFolding::lowercased(name), Mailbox{name, std::move(messages)});
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
    });
    std::vector<Mailbox> result;
    result.reserve(sorted.size() + 1);
    for (auto& entry : sorted)
        result.push_back(std::move(entry.second));
    if (trash)
        result.push_back(std::move(*trash));
    return result;
}

MessagePtr EmailStorage::message(const UUID& id) {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    return cache_.find(id);
}

MessagePtr EmailStorage::currentVersionLocked(const EmailMessage& message) {
    ensureIndexLoaded();
    if (MessagePtr indexed = cache_.find(message.id))
        return indexed;
    return shared(message);
}

MessagePtr EmailStorage::currentVersion(const EmailMessage& message) {
    std::lock_guard lock(mutex_);
    return currentVersionLocked(message);
}

std::vector<MessagePtr> EmailStorage::allMessages(bool withTrash) {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    return cache_.messages(withTrash);
}

EmailStorage::Counts EmailStorage::counts(bool withTrash) {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    return {static_cast<std::int64_t>(cache_.size(withTrash)), cache_.unread(withTrash)};
}

EmailStorage::Page EmailStorage::page(std::int64_t start, std::int64_t limit, bool withTrash) {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    Page result;
    const auto total = static_cast<std::int64_t>(cache_.size(withTrash));
    result.total = total;
    result.unread = cache_.unread(withTrash);
    if (limit <= 0)
        return result;
    start = std::max<std::int64_t>(start, 0);
    if (start >= total)
        return result;
    // start + limit may overflow for a limit near INT64_MAX; compare with what remains instead.
    const std::int64_t end = start + std::min(limit, total - start);
    result.messages.reserve(static_cast<std::size_t>(end - start));
    for (std::int64_t position = start; position < end; ++position)
        if (const MessagePtr& record = cache_.at(static_cast<std::size_t>(position), withTrash))
            result.messages.push_back(record);
    return result;
}

MessagePtr EmailStorage::latestMessage(bool withTrash) {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    return cache_.at(0, withTrash);
}

std::string EmailStorage::rawData(const EmailMessage& message) {
    std::lock_guard lock(mutex_);
    return StoreFileSystem::readFile(rawURL(message));
}

// MARK: - Saving

void EmailStorage::saveLocked(const EmailMessage& message) {
    ensureIndexLoaded();
    // metadata.json sits beside raw.eml; the record's folder is not consulted.
    StoreFileSystem::writeAtomically(messageDirectory(message) / metadataFileName,
                                     encodeMetadataJSON(message));
    cache_.upsert(shared(message));
}

void EmailStorage::save(const EmailMessage& message) {
    std::lock_guard lock(mutex_);
    saveLocked(message);
}

MessagePtr EmailStorage::setReadState(const UUID& id, bool isRead) {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    MessagePtr current = cache_.find(id);
    if (!current || current->isRead == isRead)
        return current;
    EmailMessage updated = *current;
    updated.isRead = isRead;
    saveLocked(updated);
    return cache_.find(id);
}

// MARK: - Trash, restore and deletion

void EmailStorage::moveToTrashLocked(const EmailMessage& message) {
    ensureIndexLoaded();
    MessagePtr current = currentVersionLocked(message);
    fs::path trashDirectory = root_ / trashFolderName;
    StoreFileSystem::ensureDirectory(trashDirectory);

    auto source = messageDirectoryRelative(current->rawDataRelativePath);
    std::error_code error;
    if (!source || !fs::exists(root_ / *source, error))
        throw StoreError("Source message directory not found");
    const std::string id = current->id.string();
    StoreFileSystem::moveDirectory(root_ / *source, trashDirectory / id);

    EmailMessage moved = *current;
    moved.originalFolder = current->folder;
    moved.folder = std::string(trashFolderName);
    const std::string base = std::string(trashFolderName) + "/" + id + "/";
    moved.rawDataRelativePath = base + std::string(rawFileName);
    for (EmailAttachment& attachment : moved.attachments)
        attachment.storage.relativePath = base + std::string(attachmentsDirectoryName) + "/" +
                                          lastPathComponent(attachment.storage.relativePath);
    StoreFileSystem::writeAtomically(trashDirectory / id / metadataFileName, encodeMetadataJSON(moved));

    cache_.addFolder(std::string(trashFolderName));
    cache_.upsert(shared(std::move(moved)));
}

void EmailStorage::moveToTrash(const EmailMessage& message) {
    std::lock_guard lock(mutex_);
    moveToTrashLocked(message);
}

void EmailStorage::restore(const EmailMessage& message) {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    MessagePtr current = currentVersionLocked(message);
    if (!current->isInTrash())
        throw StoreError("Message is not in Trash");

    // An original folder that is not one path component (empty, "..", a path) would put the message
    // beside the folders or outside the store; such a message goes to "restored" like one without.
    std::string destination = current->originalFolder && isSingleComponent(*current->originalFolder)
                                  ? *current->originalFolder
                                  : std::string(restoredFolderName);
    fs::path destinationDirectory = root_ / destination;
    StoreFileSystem::ensureDirectory(destinationDirectory);

    auto source = messageDirectoryRelative(current->rawDataRelativePath);
    std::error_code error;
    if (!source || !fs::exists(root_ / *source, error))
        throw StoreError("Source message directory not found in Trash");
    const std::string id = current->id.string();
    StoreFileSystem::moveDirectory(root_ / *source, destinationDirectory / id);

    EmailMessage restored = *current;
    restored.folder = destination;
    restored.originalFolder.reset();
    const std::string base = destination + "/" + id + "/";
    restored.rawDataRelativePath = base + std::string(rawFileName);
    for (EmailAttachment& attachment : restored.attachments)
        attachment.storage.relativePath = base + std::string(attachmentsDirectoryName) + "/" +
                                          lastPathComponent(attachment.storage.relativePath);
    StoreFileSystem::writeAtomically(destinationDirectory / id / metadataFileName,
                                     encodeMetadataJSON(restored));

    cache_.addFolder(destination);
    cache_.upsert(shared(std::move(restored)));
}

void EmailStorage::deletePermanentlyLocked(const EmailMessage& message) {
    ensureIndexLoaded();
    // The caller's copy may be stale (the message may have moved to the Trash since it was read):
    // remove the directory where the store knows the message to be.
    MessagePtr current = cache_.find(message.id);
    const EmailMessage& target = current ? *current : message;
    auto directory = messageDirectoryRelative(target.rawDataRelativePath);
    if (!directory)
        throw StoreError("Message directory is not inside the store");
    std::error_code error;
    fs::path path = root_ / *directory;
    if (fs::exists(fs::symlink_status(path, error)))
        fs::remove_all(path);
    cache_.remove(message.id);
}

void EmailStorage::deletePermanently(const EmailMessage& message) {
    std::lock_guard lock(mutex_);
    deletePermanentlyLocked(message);
}

void EmailStorage::deleteMessage(const EmailMessage& message) {
    std::lock_guard lock(mutex_);
    // Decide by where the message is now, not where a possibly stale copy says it was.
    MessagePtr current = currentVersionLocked(message);
    if (current->isInTrash())
        deletePermanentlyLocked(*current);
    else
        moveToTrashLocked(*current);
}

void EmailStorage::emptyTrashLocked() {
    ensureIndexLoaded();
    fs::path trashDirectory = root_ / trashFolderName;
    std::error_code error;
    if (fs::exists(fs::symlink_status(trashDirectory, error)))
        fs::remove_all(trashDirectory);
    cache_.removeFolder(std::string(trashFolderName));
    cache_.eraseFolder(std::string(trashFolderName));
}

void EmailStorage::emptyTrash() {
    std::lock_guard lock(mutex_);
    emptyTrashLocked();
}

void EmailStorage::deleteMailboxLocked(const std::string& folder) {
    // Only a name that is one component directly below the root may be removed.
    if (!isSingleComponent(folder))
        throw StoreError("Invalid mailbox name");
    if (folder == trashFolderName) {
        emptyTrashLocked();
        return;
    }
    ensureIndexLoaded();
    fs::path directory = root_ / folder;
    std::error_code error;
    if (fs::exists(fs::symlink_status(directory, error)))
        fs::remove_all(directory);
    cache_.removeFolder(folder);
    cache_.eraseFolder(folder);
}

void EmailStorage::deleteMailbox(const std::string& folder) {
    std::lock_guard lock(mutex_);
    deleteMailboxLocked(folder);
}

std::int64_t EmailStorage::wipeMailbox(const std::string& folder) {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    if (!cache_.folders().contains(folder))
        return 0;
    auto found = cache_.folderCounts().find(folder);
    std::int64_t count = found == cache_.folderCounts().end() ? 0 : found->second;
    deleteMailboxLocked(folder);
    return count;
}

// MARK: - Tags

MessagePtr EmailStorage::commitTags(MessagePtr record, const std::vector<std::string>& candidate) {
    std::vector<std::string> normalized = MessageTags::normalizeTags(candidate);
    if (normalized == record->tags())
        return record;
    EmailMessage updated = *record;
    updated.setTags(std::move(normalized));
    saveLocked(updated);
    return cache_.find(updated.id);
}

MessagePtr EmailStorage::setTags(const EmailMessage& message, const std::vector<std::string>& tags) {
    std::lock_guard lock(mutex_);
    return commitTags(currentVersionLocked(message), tags);
}

MessagePtr EmailStorage::addTags(const EmailMessage& message, const std::vector<std::string>& tags) {
    std::lock_guard lock(mutex_);
    MessagePtr current = currentVersionLocked(message);
    std::vector<std::string> candidate = current->tags();
    candidate.insert(candidate.end(), tags.begin(), tags.end());
    return commitTags(std::move(current), candidate);
}

MessagePtr EmailStorage::removeTags(const EmailMessage& message, const std::vector<std::string>& tags) {
    std::lock_guard lock(mutex_);
    MessagePtr current = currentVersionLocked(message);
    std::unordered_set<std::string> removal;
    for (const std::string& tag : MessageTags::normalizeTags(tags))
        removal.insert(CaseFolding::lowercased(tag));
    std::vector<std::string> candidate;
    for (const std::string& tag : current->tags())
        if (!removal.contains(CaseFolding::lowercased(tag)))
            candidate.push_back(tag);
    return commitTags(std::move(current), candidate);
}

std::int64_t EmailStorage::renameTag(const std::string& oldName, const std::string& newName) {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    std::optional<std::string> newTag = MessageTags::normalizeTag(newName);
    if (!newTag)
        return 0;
    const std::string key = CaseFolding::lowercased(UnicodeSets::trimmed(oldName, &UnicodeSets::isBlank));
    std::int64_t changed = 0;
    for (const UUID& id : cache_.idsForTag(key)) {
        MessagePtr before = cache_.find(id);
        if (!before)
            continue;
        std::vector<std::string> candidate = before->tags();
        for (std::string& tag : candidate)
            if (CaseFolding::lowercased(tag) == key)
                tag = *newTag;
        MessagePtr after = commitTags(currentVersionLocked(*before), candidate);
        if (after->tags() != before->tags())
            ++changed;
    }
    return changed;
}

std::int64_t EmailStorage::deleteTag(const std::string& name) {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    const std::string key = CaseFolding::lowercased(UnicodeSets::trimmed(name, &UnicodeSets::isBlank));
    std::int64_t count = 0;
    for (const UUID& id : cache_.idsForTag(key)) {
        MessagePtr record = cache_.find(id);
        if (!record)
            continue;
        std::vector<std::string> candidate;
        for (const std::string& tag : record->tags())
            if (CaseFolding::lowercased(tag) != key)
                candidate.push_back(tag);
        commitTags(currentVersionLocked(*record), candidate);
        ++count;
    }
    return count;
}

std::map<std::string, std::int64_t> EmailStorage::tagCounts() {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    return cache_.tagCounts();
}

} // namespace postlark
