// EmailStorage.cpp - the message store: construction, paths, queries, saving, Trash and deletion.
#include "store/EmailStorage.hpp"

#include "platform/AppPaths.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/SystemLog.hpp"
#include "store/ContentDigest.hpp"
#include "store/IndexReconciler.hpp"
#include "store/IndexSnapshot.hpp"
#include "store/IndexSnapshotWriter.hpp"
#include "store/LightRecord.hpp"
#include "store/MessageSnippet.hpp"
#include "store/ParallelWork.hpp"
#include "store/SearchTextCache.hpp"
#include "store/SearchTextFile.hpp"
#include "store/SearchTextWriter.hpp"
#include "store/SearchTexts.hpp"
#include "store/StoreFileSystem.hpp"
#include "store/StoreIndexLoader.hpp"
#include "store/StoreLayout.hpp"
#include "text/CaseFolding.hpp"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

namespace postlark {

namespace fs = std::filesystem;

namespace {

MessagePtr shared(EmailMessage message) {
    return std::make_shared<const EmailMessage>(std::move(message));
}

bool lacksBodies(const EmailMessage& record) {
    return !record.htmlBody || !record.textBody || !record.plainTextBody;
}

/// The bytes of the metadata.json at `target`; nothing when there is none. Other read failures throw:
/// a record written without the bodies the file holds would lose mail.
std::optional<std::string> storedRecordBytes(const fs::path& target) {
    try {
        return StoreFileSystem::readFile(target);
    } catch (const fs::filesystem_error& error) {
        if (error.code() != std::errc::no_such_file_or_directory)
            throw;
        return std::nullopt;
    }
}

/// The key of the search texts derived from the replaced metadata.json `stored` when `record`, about
/// to replace it, takes all its bodies from it (it carries none of its own); 0 otherwise. Only then
/// may its texts be the same as those.
std::uint64_t replacedTextsKey(const EmailMessage& record, const std::optional<std::string>& stored) {
    const bool carriesNoBodies = !record.htmlBody && !record.textBody && !record.plainTextBody;
    return stored && carriesNoBodies ? ContentDigest::of(*stored) : 0;
}

/// Gives `record` the bodies it lacks from the stored record `stored` (metadata.json's bytes).
void takeMissingBodies(EmailMessage& record, const std::optional<std::string>& stored) {
    if (!stored || !lacksBodies(record))
        return;
    EmailMessage previous = decodeMetadataJSON(*stored);
    if (!record.htmlBody)
        record.htmlBody = std::move(previous.htmlBody);
    if (!record.textBody)
        record.textBody = std::move(previous.textBody);
    if (!record.plainTextBody)
        record.plainTextBody = std::move(previous.plainTextBody);
}

/// Why an operation failed, as the system words it ("Permission denied"), without the paths a
/// file-system error's text carries.
std::string failureReason(const std::exception& error) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return system->code().message();
    return error.what();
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
    root_ = fs::path(StoreLayout::withoutTrailingSlash(root_.string()));
    searchTexts_ = std::make_shared<SearchTextFile>(root_);
    rootShared_ = SearchTextFile::sharedRoot(root_, searchTexts_);
    textWriter_ = std::make_unique<SearchTextWriter>(searchTexts_, root_);
    StoreFileSystem::ensureDirectory(root_);
}

EmailStorage::~EmailStorage() {
    snapshotConfirmedIndex();
    textWriter_.reset();
    searchTexts_->close();
}

void EmailStorage::waitForSearchTexts() {
    {
        // A store not loaded yet has its texts checked by the load's fill.
        std::lock_guard lock(mutex_);
        ensureIndexLoaded();
    }
    textWriter_->waitUntilIdle();
}

fs::path EmailStorage::rawPath(const EmailMessage& message) const {
    return root_ / message.rawDataRelativePath;
}

fs::path EmailStorage::attachmentPath(const EmailAttachment& attachment) const {
    return root_ / attachment.storage.relativePath;
}

std::string EmailStorage::relativePath(const fs::path& path) const {
    return StoreLayout::relativePath(root_, path);
}

fs::path EmailStorage::messageDirectoryPath(const EmailMessage& message) const {
    return (root_ / message.rawDataRelativePath).parent_path();
}

// MARK: - Index loading

void EmailStorage::ensureIndexLoaded() {
    if (indexLoaded_.load(std::memory_order_relaxed))
        return;
    // The snapshot's records where it agrees with the folders, the folders' own where it does not.
    std::string problem;
    std::optional<IndexSnapshot::Contents> snapshot = IndexSnapshot::read(rootShared_, problem);
    if (!problem.empty())
        systemLog("Loading the index from the message folders: the index snapshot in " + root_.string() +
                  " is " + problem);
    // An empty one saves nothing, and the scan reads a whole store faster than the check reads it again.
    if (snapshot && snapshot->records.empty())
        snapshot.reset();
    bool matched = false;
    {
        // No store claims a staging directory while the load decides which are left over.
        std::lock_guard stagingLock(stagingMutex_);
        identities_.clear();
        index_ = snapshot
                     ? StoreIndexLoader(rootShared_, staging_).load(*snapshot, matched, loadedIdentities_)
                     : StoreIndexLoader(rootShared_, staging_).load(loadedIdentities_);
    }
    snapshot.reset();
    indexLoaded_.store(true, std::memory_order_release);
    textWriter_->fill(index_.messages(true));
    // None, or one that disagreed with the folders: the next start reads this load's instead.
    if (!matched)
        scheduleSnapshotLocked();
    snapshotGeneration_ = index_.generation();
    // The parallel load leaves its decoding buffers free in the workers' heaps.
    ParallelWork::releaseFreedMemory();
}

void EmailStorage::reloadIndex() {
    ChangeLock lock(*this);
    reloadLocked();
}

void EmailStorage::reloadLocked() {
    indexLoaded_.store(false, std::memory_order_relaxed);
    recentBodies_.clear();
    ensureIndexLoaded();
}

void EmailStorage::reconcileIndex() {
    ChangeLock lock(*this);
    std::error_code error;
    // Not loaded yet, or the content-ID repair still due: the whole load, which runs it.
    if (!indexLoaded_.load(std::memory_order_relaxed) ||
        !fs::exists(root_ / contentIDBackfillMarker, error)) {
        reloadLocked();
        return;
    }
    std::set<UUID> staging;
    {
        std::lock_guard stagingLock(stagingMutex_);
        staging = staging_;
    }
    IndexReconciler::Outcome outcome =
        IndexReconciler(rootShared_, std::move(staging)).reconcile(index_, identitiesLocked());
    // A record may keep its pointer while its bodies changed on disk.
    recentBodies_.clear();
    // Records read again have the key of the file they were read from; the texts of the others stay.
    for (const MessagePtr& record : outcome.changed)
        textWriter_->add(record);
    const bool reread = outcome.reread > 0;
    if (reread || !outcome.gone.empty()) {
        identities_.clear();
        loadedIdentities_ = IndexReconciler::identitiesOf(outcome);
    }
    if (IndexReconciler::apply(index_, std::move(outcome)) || reread) {
        scheduleSnapshotLocked();
        snapshotGeneration_ = index_.generation();
    }
}

void EmailStorage::scheduleSnapshotLocked() {
    // Only records with a proven identity are written: the others are left out here already.
    std::vector<MessagePtr> records;
    std::vector<std::optional<MessageFolderIdentity>> identities;
    records.reserve(loadedIdentities_.size() + identities_.size());
    identities.reserve(records.capacity());
    auto add = [&](const UUID& id, const MessageFolderIdentity& identity) {
        if (MessagePtr record = index_.find(id)) {
            records.push_back(std::move(record));
            identities.emplace_back(identity);
        }
    };
    for (const auto& [id, identity] : loadedIdentities_)
        add(id, identity);
    for (const auto& [id, identity] : identities_)
        add(id, identity);
    IndexSnapshotWriter::shared().schedule(root_, std::move(records), std::move(identities));
}

const MessageFolderIdentities& EmailStorage::identitiesLocked() {
    if (!loadedIdentities_.empty()) {
        identities_.reserve(identities_.size() + loadedIdentities_.size());
        for (const auto& [id, identity] : loadedIdentities_)
            identities_.insert_or_assign(id, identity);
        MessageFolderIdentityList().swap(loadedIdentities_);
    }
    return identities_;
}

void EmailStorage::snapshotConfirmedIndex() noexcept {
    try {
        std::lock_guard lock(mutex_);
        if (!indexLoaded_.load(std::memory_order_relaxed) || index_.generation() == snapshotGeneration_)
            return;
        // What this session wrote is read once more now, so that the next start takes it from the
        // snapshot instead of from the folders; only an index the folders confirm may stand for them.
        std::set<UUID> staging;
        {
            std::lock_guard stagingLock(stagingMutex_);
            staging = staging_;
        }
        IndexReconciler::Outcome outcome =
            IndexReconciler(rootShared_, std::move(staging)).reconcile(index_, identitiesLocked());
        if (!outcome.changed.empty() || !outcome.gone.empty() || outcome.folders != index_.folders())
            return;
        // Every record is the index's own: the identities of the folders as they were just read.
        IndexSnapshotWriter::shared().schedule(root_, std::move(outcome.records),
                                               std::move(outcome.identities));
    } catch (const std::exception& error) {
        systemLog(std::string("Could not check the index before its snapshot: ") + error.what());
    }
}

// MARK: - Queries

std::vector<Mailbox> EmailStorage::mailboxes() {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    // Status and listing requests ask for this far more often than mail changes; rebuilding it costs
    // a lookup per message, a copy of the cached listing only shares the records.
    if (mailboxesGeneration_ != index_.generation()) {
        mailboxesSnapshot_ = buildMailboxesLocked();
        mailboxesGeneration_ = index_.generation();
    }
    return mailboxesSnapshot_;
}

std::vector<std::string> EmailStorage::mailboxNamesLocked() const {
    std::set<std::string> names = index_.folders();
    for (const auto& [folder, count] : index_.folderCounts())
        names.insert(folder);

    std::vector<std::pair<std::string, std::string>> sorted; // lower-cased name, name
    bool hasTrash = false;
    for (const std::string& name : names) {
        if (name == trashFolderName)
            hasTrash = true;
        else
            sorted.emplace_back(CaseFolding::lowercased(name), name);
    }
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> result;
    result.reserve(sorted.size() + 1);
    for (auto& entry : sorted)
        result.push_back(std::move(entry.second));
    if (hasTrash)
        result.emplace_back(trashFolderName);
    return result;
}

std::vector<Mailbox> EmailStorage::buildMailboxesLocked() const {
    std::map<std::string, std::vector<MessagePtr>> byFolder;
    std::size_t count = index_.size(true);
    for (std::size_t position = 0; position < count; ++position)
        if (const MessagePtr& record = index_.at(position, true))
            byFolder[record->folder].push_back(record);

    std::vector<Mailbox> result;
    for (std::string& name : mailboxNamesLocked()) {
        auto found = byFolder.find(name);
        std::vector<MessagePtr> messages;
        if (found != byFolder.end())
            messages = std::move(found->second);
        result.push_back(Mailbox{std::move(name), std::move(messages)});
    }
    return result;
}

std::vector<EmailStorage::MailboxCount> EmailStorage::mailboxCounts() {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    auto countIn = [](const std::map<std::string, std::int64_t>& counts, const std::string& folder) {
        auto found = counts.find(folder);
        return found == counts.end() ? std::int64_t{0} : found->second;
    };
    std::vector<MailboxCount> result;
    for (std::string& name : mailboxNamesLocked()) {
        const std::int64_t messages = countIn(index_.folderCounts(), name);
        const std::int64_t unread = countIn(index_.folderUnread(), name);
        result.push_back({std::move(name), messages, unread});
    }
    return result;
}

MessagePtr EmailStorage::message(const UUID& id) {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    return index_.find(id);
}

MessagePtr EmailStorage::currentVersionLocked(const EmailMessage& message) {
    ensureIndexLoaded();
    if (MessagePtr indexed = index_.find(message.id))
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
    return index_.messages(withTrash);
}

MessageIndex::Listing EmailStorage::listingSince(std::optional<std::uint64_t> since, bool withTrash) {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    return index_.listingSince(since, withTrash);
}

EmailStorage::Counts EmailStorage::counts(bool withTrash) {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    return {static_cast<std::int64_t>(index_.size(withTrash)), index_.unread(withTrash),
            index_.totalSize(withTrash)};
}

EmailStorage::Page EmailStorage::page(std::int64_t start, std::int64_t limit, bool withTrash) {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    Page result;
    const auto total = static_cast<std::int64_t>(index_.size(withTrash));
    result.total = total;
    result.unread = index_.unread(withTrash);
    if (limit <= 0)
        return result;
    start = std::max<std::int64_t>(start, 0);
    if (start >= total)
        return result;
    // start + limit may overflow for a limit near INT64_MAX; compare with what remains instead.
    const std::int64_t end = start + std::min(limit, total - start);
    result.messages.reserve(static_cast<std::size_t>(end - start));
    for (std::int64_t position = start; position < end; ++position)
        if (const MessagePtr& record = index_.at(static_cast<std::size_t>(position), withTrash))
            result.messages.push_back(record);
    return result;
}

MessagePtr EmailStorage::latestMessage(bool withTrash) {
    std::lock_guard lock(mutex_);
    ensureIndexLoaded();
    return index_.at(0, withTrash);
}

std::string EmailStorage::rawData(const EmailMessage& message) {
    return openFile(message, message.rawDataRelativePath).read();
}

MessageFile EmailStorage::openFile(const EmailMessage& message, std::string_view relativePath) const {
    return MessageFile::open(root_, message, relativePath);
}

RawHeaders EmailStorage::headerBlock(const EmailMessage& message) const {
    try {
        return openFile(message, message.rawDataRelativePath).readHeaderBlock();
    } catch (const std::exception&) {
        // Listings and details show what they can: an unreadable source has no header fields.
        return RawHeaders();
    }
}

// MARK: - Saving

MessagePtr EmailStorage::writeRecordLocked(EmailMessage record, const fs::path& directory, bool bodiesGiven) {
    const fs::path target = directory / StoreLayout::metadataFileName;
    std::uint64_t replacedKey = 0;
    // Light records carry no bodies: the file keeps those it holds.
    if (!bodiesGiven && lacksBodies(record)) {
        const std::optional<std::string> stored = storedRecordBytes(target);
        replacedKey = replacedTextsKey(record, stored);
        takeMissingBodies(record, stored);
    }
    const std::string json = encodeMetadataJSON(record);
    AtomicFile::write(target, json);
    return indexLocked(std::move(record), ContentDigest::of(json), replacedKey);
}

MessagePtr EmailStorage::indexLocked(EmailMessage record, std::uint64_t textsKey, std::uint64_t replacedKey) {
    const MessagePtr before = index_.find(record.id);
    // A record that reads as the indexed one did keeps its texts, when the file it replaced is the one
    // they came from.
    const bool sameTexts = replacedKey != 0 && before && replacedKey == LightRecord::textsKey(before) &&
                           SearchTexts::sameSources(*before, record);
    MessagePtr light = LightRecord::make(std::move(record), rootShared_, textsKey);
    index_.upsert(light);
    if (sameTexts)
        textWriter_->alias(light, replacedKey);
    else
        textWriter_->add(light);
    return light;
}

void EmailStorage::saveLocked(const EmailMessage& message) {
    ensureIndexLoaded();
    // metadata.json sits beside raw.eml; the record's folder is not consulted.
    writeRecordLocked(message, messageDirectoryPath(message));
}

void EmailStorage::save(const EmailMessage& message) {
    ChangeLock lock(*this);
    saveLocked(message);
}

void EmailStorage::save(const FullMessage& message) {
    // A full record's bodies are the ones to keep, an absent one included.
    ChangeLock lock(*this);
    ensureIndexLoaded();
    writeRecordLocked(*message, messageDirectoryPath(*message), true);
}

std::optional<FullMessage> EmailStorage::withBodies(const EmailMessage& message) {
    // Read where the store knows the message to be now: a stale copy may name a folder it has left.
    EmailMessage located = message;
    MessagePtr current;
    {
        std::lock_guard lock(mutex_);
        ensureIndexLoaded();
        current = index_.find(message.id);
        if (current) {
            located.rawDataRelativePath = current->rawDataRelativePath;
            if (auto bodies = recentBodies_.find(current)) {
                EmailMessage full = message;
                full.htmlBody = bodies->htmlBody;
                full.textBody = bodies->textBody;
                full.plainTextBody = bodies->plainTextBody;
                return FullMessage(std::make_shared<const EmailMessage>(std::move(full)));
            }
        }
    }
    try {
        EmailMessage full = LightRecord::withBodiesFromDisk(located, root_);
        full.rawDataRelativePath = message.rawDataRelativePath;
        if (current) {
            std::lock_guard lock(mutex_);
            // Only bodies of the version still indexed: a save meanwhile may have changed them.
            if (index_.find(message.id) == current)
                recentBodies_.insert(
                    current, std::make_shared<const FullRecordCache::Bodies>(
                                 FullRecordCache::Bodies{full.htmlBody, full.textBody, full.plainTextBody}));
        }
        return FullMessage(std::make_shared<const EmailMessage>(std::move(full)));
    } catch (const fs::filesystem_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory)
            return std::nullopt; // deleted meanwhile
        throw;
    }
}

std::optional<FullMessage> EmailStorage::fullMessage(const UUID& id) {
    MessagePtr light = message(id);
    if (!light)
        return std::nullopt;
    return withBodies(*light);
}

std::string EmailStorage::snippet(const MessagePtr& message) {
    if (std::optional<std::string> kept = LightRecord::snippet(message))
        return std::move(*kept);
    return message ? MessageSnippet::of(*message) : std::string();
}

MessagePtr EmailStorage::setReadState(const UUID& id, bool isRead) {
    ChangeLock lock(*this);
    ensureIndexLoaded();
    MessagePtr current = index_.find(id);
    if (!current || current->isRead == isRead)
        return current;
    EmailMessage updated = *current;
    updated.isRead = isRead;
    saveLocked(updated);
    MessagePtr written = index_.find(id);
    SearchTextCache::carryOver(current, written);
    return written;
}

// MARK: - Trash, restore and deletion

void EmailStorage::relocateLocked(const EmailMessage& current, const std::string& folder,
                                  std::optional<std::string> originalFolder, const char* notFound) {
    // The source first: nothing is made, not even the destination folder, for a message that is gone.
    auto sourceRelative = StoreLayout::messageDirectoryRelative(current.rawDataRelativePath);
    std::error_code error;
    if (!sourceRelative || !fs::exists(root_ / *sourceRelative, error))
        throw StoreError(notFound);
    const fs::path source = root_ / *sourceRelative;
    const fs::path folderDirectory = root_ / folder;
    const fs::path destination = folderDirectory / current.id.string();
    const fs::path recordFile = source / StoreLayout::metadataFileName;

    // The record as it reads in the new place, bodies included. It is written into the message folder
    // before the folder moves, so the folder never lies in its new place under a record naming the old.
    const std::optional<std::string> previous = storedRecordBytes(recordFile);
    EmailMessage moved = current;
    // A move changes nothing the search texts read: the moved record keeps the file's texts.
    const std::uint64_t replacedKey = replacedTextsKey(moved, previous);
    takeMissingBodies(moved, previous);
    StoreLayout::relocate(moved, folder);
    moved.originalFolder = std::move(originalFolder);
    const std::string encoded = encodeMetadataJSON(moved);

    const bool madeFolder = !fs::is_directory(folderDirectory, error);
    StoreFileSystem::ensureDirectory(folderDirectory);
    auto step = [&](MoveStep done) {
        if (moveStepHook_)
            moveStepHook_(done);
    };
    // What a failed move undoes: the old record (a failure to put it back is left to the next load,
    // where the folder's place wins) and a destination folder this move made (rmdir: only while empty).
    auto undo = [&](bool recordWritten) {
        if (recordWritten) {
            try {
                if (previous)
                    AtomicFile::write(recordFile, *previous);
                else
                    fs::remove(recordFile);
            } catch (const std::exception&) {
            }
        }
        // A store may be moving its message into the folder just made: it holds the folders' lock
        // shared meanwhile. Only tried, as `mutex_` is held; a folder left empty is a mailbox listed
        // empty, nothing lost.
        if (madeFolder) {
            std::unique_lock folders(folderMutex_, std::try_to_lock);
            if (folders.owns_lock())
                ::rmdir(folderDirectory.c_str());
        }
    };
    try {
        step(MoveStep::folderReady);
        AtomicFile::write(recordFile, encoded);
    } catch (...) {
        undo(false);
        throw;
    }
    try {
        step(MoveStep::recordWritten);
        StoreFileSystem::moveDirectory(source, destination);
    } catch (...) {
        undo(true);
        throw;
    }
    step(MoveStep::moved);

    index_.addFolder(folder);
    MessagePtr before = index_.find(current.id);
    SearchTextCache::carryOver(before,
                               indexLocked(std::move(moved), ContentDigest::of(encoded), replacedKey));
}

void EmailStorage::moveToTrashLocked(const EmailMessage& message) {
    ensureIndexLoaded();
    MessagePtr current = currentVersionLocked(message);
    // A second delete of a stale copy finds the message in the Trash already: nothing to move.
    if (current->isInTrash())
        return;
    relocateLocked(*current, std::string(trashFolderName), current->folder,
                   "Source message directory not found");
}

void EmailStorage::moveToTrash(const EmailMessage& message) {
    ChangeLock lock(*this);
    moveToTrashLocked(message);
}

void EmailStorage::restore(const EmailMessage& message) {
    ChangeLock lock(*this);
    ensureIndexLoaded();
    MessagePtr current = currentVersionLocked(message);
    if (!current->isInTrash())
        throw StoreError("Message is not in Trash");
    // An original folder that is not one path component (empty, "..", a path) would put the message
    // beside the folders or outside the store; such a message goes to "restored" like one without.
    const std::string destination =
        current->originalFolder && StoreLayout::isSingleComponent(*current->originalFolder)
            ? *current->originalFolder
            : std::string(restoredFolderName);
    relocateLocked(*current, destination, std::nullopt, "Source message directory not found in Trash");
}

void EmailStorage::renameForDeletionLocked(const fs::path& directory) {
    deleteStep(DeleteStep::found);
    const fs::path deleting = root_ / deletingFolderName;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(deleting, error);
    // Anything but a folder of its own in its place (a file, a link) would take messages elsewhere.
    if (fs::exists(status) && !fs::is_directory(status))
        fs::remove(deleting);
    StoreFileSystem::createDirectory(deleting);
    // A fresh name each: the same id may lie in two folders, and a leftover may still hold one.
    StoreFileSystem::moveDirectory(directory, deleting / UUID::random().string());
    deleteStep(DeleteStep::renamed);
}

void EmailStorage::finishDeletionLocked() noexcept {
    const fs::path deleting = root_ / deletingFolderName;
    try {
        deleteStep(DeleteStep::removing);
        StoreFileSystem::removeTree(deleting);
    } catch (const std::exception& error) {
        // The messages are gone for every reader already; only their bytes are left.
        systemLog("Could not remove the deleted messages in " + deleting.string() + " (" + error.what() +
                  "); the next start removes them");
        return;
    }
    deleteStep(DeleteStep::removed);
}

void EmailStorage::deletePermanentlyLocked(const EmailMessage& message) {
    ensureIndexLoaded();
    // The caller's copy may be stale (the message may have moved to the Trash since it was read):
    // remove the directory where the store knows the message to be.
    MessagePtr current = index_.find(message.id);
    const EmailMessage& target = current ? *current : message;
    auto directory = StoreLayout::messageDirectoryRelative(target.rawDataRelativePath);
    if (!directory)
        throw StoreError("Message directory is not inside the store");
    std::error_code error;
    fs::path path = root_ / *directory;
    if (!fs::exists(fs::symlink_status(path, error))) {
        index_.remove(message.id); // gone already
        return;
    }
    // A failed rename throws before anything changed: the message stays, listed and whole.
    renameForDeletionLocked(path);
    index_.remove(message.id);
    finishDeletionLocked();
}

void EmailStorage::deletePermanently(const EmailMessage& message) {
    ChangeLock lock(*this);
    deletePermanentlyLocked(message);
}

void EmailStorage::deleteMessage(const EmailMessage& message) {
    ChangeLock lock(*this);
    // Decide by where the message is now, not where a possibly stale copy says it was.
    MessagePtr current = currentVersionLocked(message);
    if (current->isInTrash())
        deletePermanentlyLocked(*current);
    else
        moveToTrashLocked(*current);
}

void EmailStorage::emptyTrash() {
    deleteMailbox(std::string(trashFolderName));
}

EmailStorage::PartialDeletion::PartialDeletion(std::int64_t deleted, std::int64_t failed, std::string reason)
    : StoreError("Could not delete " + std::to_string(failed) + " of " + std::to_string(deleted + failed) +
                 " messages: " + reason),
      deleted(deleted), failed(failed), reason(std::move(reason)) {}

std::int64_t EmailStorage::deleteMailboxLocked(const std::string& folder) {
    // Only a name that is one component directly below the root may be removed.
    if (!StoreLayout::isSingleComponent(folder))
        throw StoreError("Invalid mailbox name");
    ensureIndexLoaded();
    const fs::path folderDirectory = root_ / folder;
    // Each message folder goes by itself, so a failure part-way leaves whole messages only.
    std::set<std::string> failedNames;
    std::string reason;
    std::error_code error;
    // A link in the folder's place goes itself; what it points to is not the store's.
    const bool isLink = fs::is_symlink(fs::symlink_status(folderDirectory, error));
    const auto directories = isLink ? std::nullopt : StoreLayout::listDirectories(folderDirectory, false);
    for (const StoreLayout::ListedDirectory& directory :
         directories.value_or(std::vector<StoreLayout::ListedDirectory>{})) {
        try {
            renameForDeletionLocked(directory.path);
        } catch (const std::exception& failure) {
            if (failedNames.empty())
                reason = failureReason(failure);
            failedNames.insert(directory.name);
        }
    }
    // The emptied folder (its leftovers and hidden files with it) goes in one step too.
    bool folderGone = failedNames.empty();
    if (folderGone && fs::exists(fs::symlink_status(folderDirectory, error))) {
        try {
            renameForDeletionLocked(folderDirectory);
        } catch (const std::exception& failure) {
            folderGone = false; // an empty mailbox stays listed, as it stays on disk
            systemLog("Could not remove the emptied folder " + folderDirectory.string() + ": " +
                      failure.what());
        }
    }

    // The index follows the disk: the messages whose folders could not be renamed stay.
    std::vector<MessagePtr> kept;
    if (!failedNames.empty())
        for (const MessagePtr& record : index_.messages(true))
            if (record->folder == folder)
                if (auto place = StoreLayout::messageDirectoryRelative(record->rawDataRelativePath);
                    place && failedNames.contains(StoreLayout::lastPathComponent(*place)))
                    kept.push_back(record);
    auto found = index_.folderCounts().find(folder);
    const std::int64_t held = found == index_.folderCounts().end() ? 0 : found->second;
    index_.removeFolder(folder);
    for (const MessagePtr& record : kept)
        index_.upsert(record);
    if (folderGone)
        index_.eraseFolder(folder);
    finishDeletionLocked();
    const auto deleted = held - static_cast<std::int64_t>(kept.size());
    if (!failedNames.empty())
        throw PartialDeletion(deleted, static_cast<std::int64_t>(failedNames.size()), reason);
    return deleted;
}

std::int64_t EmailStorage::deleteMailbox(const std::string& folder) {
    std::unique_lock folders(folderMutex_);
    ChangeLock lock(*this);
    return deleteMailboxLocked(folder);
}

std::int64_t EmailStorage::wipeMailbox(const std::string& folder) {
    std::unique_lock folders(folderMutex_);
    ChangeLock lock(*this);
    ensureIndexLoaded();
    if (!index_.folders().contains(folder))
        return 0;
    return deleteMailboxLocked(folder);
}

} // namespace postlark
