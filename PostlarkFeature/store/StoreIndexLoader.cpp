// StoreIndexLoader.cpp - building the store's index from the metadata.json files on disk.
#include "store/StoreIndexLoader.hpp"

#include "platform/AtomicFile.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/SystemLog.hpp"
#include "store/ContentDigest.hpp"
#include "store/EmailStorage.hpp"
#include "store/IndexReconciler.hpp"
#include "store/LightRecord.hpp"
#include "store/MessageSnippet.hpp"
#include "store/MetadataBodies.hpp"
#include "store/ParallelWork.hpp"
#include "store/StoreFileSystem.hpp"
#include "store/StoreLayout.hpp"
#include "store/StoredRecordBuilder.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace postlark {

namespace fs = std::filesystem;

namespace {

/// The most room a loading thread keeps for reading the next metadata.json: enough for usual mail.
constexpr std::size_t keptReadRoom = std::size_t{256} << 10;

/// A light record as decoded from metadata.json text: the record without bodies and its snippet.
struct DecodedRecord {
    EmailMessage record;
    std::string snippet;
};

DecodedRecord decodedWithSnippet(EmailMessage record, const std::optional<std::string>& plainText,
                                 const std::optional<std::string>& textBody) {
    DecodedRecord decoded{std::move(record), {}};
    decoded.snippet = plainText  ? MessageSnippet::of(*plainText)
                      : textBody ? MessageSnippet::of(*textBody)
                                 : MessageSnippet::of(decoded.record);
    return decoded;
}

/// The parser's way: drops the three bodies as it meets them. For files `MetadataBodies` does not
/// take; it fails exactly as the full decoder does.
DecodedRecord decodeWithParserDroppingBodies(std::string_view text) {
    using nlohmann::json;
    std::optional<std::string> plainText;
    std::optional<std::string> textBody;
    enum class Body { none, html, text, plain } pending = Body::none;
    auto callback = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth != 1)
            return true;
        if (event == json::parse_event_t::key) {
            const auto& key = parsed.get_ref<const std::string&>();
            pending = key == "htmlBody"        ? Body::html
                      : key == "textBody"      ? Body::text
                      : key == "plainTextBody" ? Body::plain
                                               : Body::none;
            return true;
        }
        if (event != json::parse_event_t::value || pending == Body::none)
            return true;
        const Body body = std::exchange(pending, Body::none);
        if (!parsed.is_string())
            return true; // left for the record decoder to reject
        if (body == Body::plain)
            plainText = std::move(parsed.get_ref<std::string&>());
        else if (body == Body::text && !plainText)
            textBody = std::move(parsed.get_ref<std::string&>());
        return false; // the body does not enter the document
    };
    json document;
    try {
        document = json::parse(text.begin(), text.end(), callback);
    } catch (const json::exception& error) {
        throw RecordDecodingError(std::string("not valid JSON: ") + error.what());
    }
    // The library leaves a discarded last member in place instead of removing it.
    if (document.is_object())
        for (const char* key : {"htmlBody", "textBody", "plainTextBody"})
            if (auto found = document.find(key); found != document.end() && found->is_discarded())
                document.erase(found);
    return decodedWithSnippet(messageFromJSON(document), plainText, textBody);
}

/// Decodes metadata.json text like `decodeMetadataJSON`, without the three bodies, keeping only the
/// snippet made from them (the plain text, else the text body, else the preview). The bodies are cut
/// out before the parser runs, so it never lexes them. Throws RecordDecodingError as the full decoder
/// does.
DecodedRecord decodeWithoutBodies(std::string_view text) {
    std::optional<MetadataBodies::Split> split =
        MetadataBodies::split(text, MetadataBodies::plain | MetadataBodies::text, true);
    if (!split)
        return decodeWithParserDroppingBodies(text);
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(split->rest);
    } catch (const nlohmann::json::exception& error) {
        throw RecordDecodingError(std::string("not valid JSON: ") + error.what());
    }
    return decodedWithSnippet(messageFromJSON(document), split->plainTextBody, split->textBody);
}

} // namespace

namespace {

std::function<void(StoreIndexLoader::Step)>& stepHook() {
    static std::function<void(StoreIndexLoader::Step)> hook;
    return hook;
}

void step(StoreIndexLoader::Step done) {
    if (stepHook())
        stepHook()(done);
}

} // namespace

void StoreIndexLoader::setStepHook(std::function<void(Step)> hook) {
    stepHook() = std::move(hook);
}

MessageIndex StoreIndexLoader::load(MessageFolderIdentityList& identities) {
    backfillContentIDsIfNeeded();
    removeStagingLeftovers();
    removeDeletionLeftovers();
    reportUnroutableFolders();
    MessageIndex index = scan(identities);
    reportRemovals();
    return index;
}

MessageIndex StoreIndexLoader::load(const IndexSnapshot::Contents& snapshot, bool& matched,
                                    MessageFolderIdentityList& identities) {
    backfillContentIDsIfNeeded();
    removeStagingLeftovers();
    removeDeletionLeftovers();
    reportUnroutableFolders();
    IndexReconciler::Outcome outcome =
        IndexReconciler(rootShared_, activeStaging_).reconcile(snapshot.records, snapshot.identities);
    matched = outcome.reread == 0 && outcome.records.size() == snapshot.records.size();
    reportRemovals();
    identities = IndexReconciler::identitiesOf(outcome);
    return MessageIndex::build(outcome.records, std::move(outcome.folders));
}

void StoreIndexLoader::reportRemovals() {
    const std::size_t files = removedFiles_.exchange(0);
    const std::size_t directories = removedDirectories_.exchange(0);
    if (files + directories > 0)
        systemLog("Removed what interrupted or failed stores left in " + root_.string() + ": " +
                  std::to_string(files) + " temporary files, " + std::to_string(directories) +
                  " unfinished message folders");
}

void StoreIndexLoader::removeStagingLeftovers() {
    auto entries = StoreLayout::listDirectories(root_ / EmailStorage::stagingFolderName, true);
    if (!entries)
        return;
    for (const StoreLayout::ListedDirectory& entry : *entries) {
        auto id = UUID::parse(entry.name);
        if (id && activeStaging_.contains(*id))
            continue;
        std::error_code error;
        if (fs::remove_all(entry.path, error) > 0 && !error)
            ++removedDirectories_;
    }
}

void StoreIndexLoader::removeDeletionLeftovers() {
    const fs::path deleting = root_ / EmailStorage::deletingFolderName;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(deleting, error);
    if (!fs::exists(status))
        return;
    std::size_t left = 0;
    if (fs::is_directory(status))
        for (fs::directory_iterator it(deleting, error), end; !error && it != end; it.increment(error))
            ++left;
    try {
        StoreFileSystem::removeTree(deleting);
    } catch (const std::exception& failure) {
        systemLog("Could not finish removing the deleted messages in " + deleting.string() + ": " +
                  failure.what());
        return;
    }
    if (left > 0)
        systemLog("Finished removing " + std::to_string(left) + " deleted message folders left in " +
                  deleting.string() + " by an interrupted deletion");
}

void StoreIndexLoader::reportUnroutableFolders() const {
    for (const StoreLayout::ListedDirectory& folder :
         StoreLayout::listDirectories(root_, false).value_or(std::vector<StoreLayout::ListedDirectory>{}))
        if (!StoreLayout::isRoutableFolderName(folder.name))
            systemLog(
                "Left out the folder " + folder.path.string() +
                ": its name is not valid UTF-8, so no mailbox can name it; rename it to list its messages");
}

namespace {

/// Whether the entry is a directory itself, not a link to one.
bool isRealDirectory(int directoryFD, const dirent64& entry) {
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat info {};
    return ::fstatat(directoryFD, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

/// Whether the entry is a symbolic link.
bool isLink(int directoryFD, const dirent64& entry) {
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_LNK;
    struct stat info {};
    return ::fstatat(directoryFD, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

/// The message directory `name` in the folder open as `folderFD` (at `directory` when that is -1),
/// opened with `flags`, a link in its place not followed; -1 with errno.
int openMessageDirectory(int folderFD, const std::string& name, const fs::path& directory, int flags) {
    const int all = flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    return folderFD >= 0 ? ::openat(folderFD, name.c_str(), all) : ::open(directory.c_str(), all);
}

/// Calls `visit` with each entry of the open directory but "." and "..". Reads through a buffer on
/// the stack: a message directory takes one call, where a directory stream would allocate 32 KiB
/// for each of a store's many directories. Whether the whole directory was listed.
///
/// When a call leaves room for the longest entry and `enough()` holds, the listing ends there
/// without the call that would report the end: file systems fill the buffer while entries are
/// left, so nothing is lost in practice, and a caller asks this only where a missed entry costs
/// nothing that matters (a leftover kept until a later load, never a removal).
template <class Visit, class Enough>
bool forEachEntry(int directoryFD, const Visit& visit, const Enough& enough) {
    alignas(dirent64) char buffer[4096];
    constexpr std::size_t longestEntry = offsetof(dirent64, d_name) + NAME_MAX + 1 + 8;
    for (;;) {
        const ssize_t filled = ::getdents64(directoryFD, buffer, sizeof buffer);
        if (filled < 0 && errno == EINTR)
            continue;
        if (filled <= 0)
            return filled == 0;
        for (ssize_t offset = 0; offset < filled;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                visit(*entry);
        }
        if (static_cast<std::size_t>(filled) + longestEntry <= sizeof buffer && enough())
            return true;
    }
}

} // namespace

StoreIndexLoader::Metadata
StoreIndexLoader::tidyAndReadMetadata(int folderFD, const std::string& name, const fs::path& directory,
                                      std::string& text, std::string& links,
                                      std::optional<MessageFolderIdentity>& identity) {
    // One open directory serves the listing and the read, without walking the path twice; it is
    // opened from its folder's, so the root's path is not walked again for every message.
    FileDescriptor directoryFD(openMessageDirectory(folderFD, name, directory, O_RDONLY));
    const int fd = directoryFD.get();
    links.clear();
    if (fd < 0)
        return Metadata::absent;
    bool hasMetadata = false;
    bool metadataLinked = false;
    bool keep = false; // raw.eml or anything that is not the store's own leftover
    bool hasAttachments = false;
    std::vector<std::string> temporaries;
    const bool listed = forEachEntry(
        fd,
        [&](const dirent64& entry) {
            const std::string_view name = entry.d_name;
            if (name == StoreLayout::metadataFileName) {
                hasMetadata = true;
                metadataLinked = isLink(fd, entry);
            } else if ((name == StoreLayout::rawFileName || name == StoreLayout::attachmentsDirectoryName) &&
                       isLink(fd, entry)) {
                links += links.empty() ? "" : " and ";
                links += name == StoreLayout::rawFileName ? "raw.eml" : "Attachments folder";
                keep = true;
            } else if (AtomicFile::isTemporaryName(name))
                temporaries.emplace_back(name);
            else if (name == StoreLayout::attachmentsDirectoryName && isRealDirectory(fd, entry))
                hasAttachments = true;
            else
                keep = true;
        },
        [&] {
            // With metadata.json seen, a missed entry could only be a temporary file left for later.
            return hasMetadata;
        });
    auto readMetadata = [&] {
        const std::string name(StoreLayout::metadataFileName);
        if (metadataLinked)
            return Metadata::linked;
        // Taken before the read (after the tidying, which changes the directory): a change after it
        // changes the identity, so the record read is never held to a newer file.
        struct stat folderInfo {};
        struct stat metadataInfo {};
        if (::fstat(fd, &folderInfo) == 0 &&
            ::fstatat(fd, name.c_str(), &metadataInfo, AT_SYMLINK_NOFOLLOW) == 0)
            identity = MessageFolderIdentity::proven(folderInfo, metadataInfo, readSince_);
        try {
            StoreFileSystem::readFileAt(fd, name.c_str(), directory / name, text);
            return Metadata::read;
        } catch (const fs::filesystem_error& error) {
            // Made a link since the listing: not followed all the same.
            if (error.code().value() == ELOOP)
                return Metadata::linked;
            text = error.what();
            return Metadata::unreadable;
        } catch (const std::exception& error) {
            text = error.what();
            return Metadata::unreadable;
        }
    };
    if (!listed) // not fully listed: touch nothing
        return hasMetadata ? readMetadata() : Metadata::absent;
    std::error_code error;
    for (const std::string& file : temporaries)
        if (fs::remove(directory / file, error))
            ++removedFiles_;
    if (hasMetadata)
        return readMetadata(); // attachments are complete before metadata.json is written
    if (hasAttachments) {
        bool attachmentsKept = false;
        const fs::path attachments = directory / StoreLayout::attachmentsDirectoryName;
        for (fs::directory_iterator it(attachments, error), end; !error && it != end; it.increment(error)) {
            if (AtomicFile::isTemporaryName(it->path().filename().string())) {
                std::error_code removeError;
                if (fs::remove(it->path(), removeError))
                    ++removedFiles_;
            } else {
                attachmentsKept = true;
            }
        }
        keep = keep || attachmentsKept || error;
    }
    directoryFD.close();
    if (!keep && fs::remove_all(directory, error) > 0 && !error)
        ++removedDirectories_;
    return Metadata::absent;
}

std::optional<StoreIndexLoader::Listing> StoreIndexLoader::list(const fs::path& root) {
    auto folders = StoreLayout::listFolders(root);
    if (!folders)
        return std::nullopt;
    Listing listing;
    for (const StoreLayout::ListedDirectory& folder : *folders)
        listing.folderNames.insert(folder.name);
    std::vector<std::vector<std::string>> directories = StoreLayout::listMessageDirectoryNames(*folders);
    std::size_t total = 0;
    for (const std::vector<std::string>& names : directories)
        total += names.size();
    listing.entries.reserve(total);
    for (std::size_t i = 0; i < directories.size(); ++i)
        for (std::string& name : directories[i])
            listing.entries.push_back({i, std::move(name)});
    for (const StoreLayout::ListedDirectory& folder : *folders)
        listing.folderFDs.emplace_back(
            ::open(folder.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    listing.folders = std::move(*folders);
    return listing;
}

MessageIndex StoreIndexLoader::scan(MessageFolderIdentityList& identities) {
    identities.clear();
    std::optional<Listing> listing = list(root_);
    if (!listing)
        return MessageIndex{};
    const std::vector<Listing::Entry>& candidates = listing->entries;
    // Reading and decoding the metadata.json files is nearly all of the load's cost; it is spread over
    // a few threads, and the results are taken in listing order.
    std::vector<MessagePtr> decoded(candidates.size());
    std::vector<std::optional<MessageFolderIdentity>> found(candidates.size());
    ParallelWork::forEach(candidates.size(), [&](std::size_t i) {
        const Listing::Entry& candidate = candidates[i];
        decoded[i] =
            loadMessage(listing->folderFDs[candidate.folder].get(), listing->folders[candidate.folder].name,
                        candidate.name, listing->pathOf(candidate), found[i]);
    });
    separateDuplicates(*listing, decoded, found, [](std::size_t) { return false; });
    identities.reserve(decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i)
        if (decoded[i] && found[i])
            identities.emplace_back(decoded[i]->id, *found[i]);
    std::erase(decoded, nullptr);
    return MessageIndex::build(decoded, std::move(listing->folderNames));
}

std::vector<std::size_t>
StoreIndexLoader::separateDuplicates(const Listing& listing, std::vector<MessagePtr>& records,
                                     std::vector<std::optional<MessageFolderIdentity>>& identities,
                                     const std::function<bool(std::size_t)>& known) {
    std::vector<std::size_t> replaced;
    std::vector<std::pair<UUID, std::size_t>> byID;
    byID.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i])
            byID.emplace_back(records[i]->id, i);
    std::sort(byID.begin(), byID.end());
    auto placeOf = [&](std::size_t i) {
        const Listing::Entry& entry = listing.entries[i];
        return std::pair<const std::string&, const std::string&>(listing.folders[entry.folder].name,
                                                                 entry.name);
    };
    for (std::size_t first = 0; first < byID.size();) {
        std::size_t end = first + 1;
        while (end < byID.size() && byID[end].first == byID[first].first)
            ++end;
        if (end - first > 1) {
            // The one the index knew, else the first place in byte order (the sort put them in
            // listing order, which is not stable across file systems).
            std::size_t keeper = byID[first].second;
            bool keeperKnown = known(keeper);
            for (std::size_t j = first + 1; j < end; ++j) {
                const std::size_t candidate = byID[j].second;
                const bool candidateKnown = known(candidate);
                if (candidateKnown != keeperKnown ? candidateKnown : placeOf(candidate) < placeOf(keeper)) {
                    keeper = candidate;
                    keeperKnown = candidateKnown;
                }
            }
            const auto [keeperFolder, keeperName] = placeOf(keeper);
            const std::string other = keeperFolder + "/" + keeperName;
            for (std::size_t j = first; j < end; ++j) {
                const std::size_t i = byID[j].second;
                if (i == keeper)
                    continue;
                const auto [folder, name] = placeOf(i);
                records[i] = separateCopyAt(folder, name, other);
                identities[i].reset();
                replaced.push_back(i);
            }
        }
        first = end;
    }
    return replaced;
}

namespace {

/// `record` put in `folder`/`name`, as the class comment says.
void placeRecord(EmailMessage& record, const std::string& folder, const std::string& name) {
    if (folder == trashFolderName && record.folder != trashFolderName && !record.folder.empty())
        record.originalFolder = record.folder; // where it was when its move to the Trash began
    else if (folder != trashFolderName && record.folder == trashFolderName)
        record.originalFolder.reset(); // out of the Trash
    StoreLayout::relocate(record, folder, name);
}

/// Writes the record `repaired()` makes (which may throw) as the metadata.json in `directory` and
/// sets `textsKey` to the digest of what was written. For a repair's log line: "", or " (not
/// written: why)" when it could not be made or written.
template <class Repaired>
std::string writeBack(const fs::path& directory, std::uint64_t& textsKey, const Repaired& repaired) {
    try {
        const std::string json = encodeMetadataJSON(repaired());
        AtomicFile::write(directory / StoreLayout::metadataFileName, json);
        textsKey = ContentDigest::of(json);
        return {};
    } catch (const std::exception& error) {
        return std::string(" (not written: ") + error.what() + ")";
    }
}

} // namespace

bool StoreIndexLoader::repairPlace(EmailMessage& record, const std::string& text, const std::string& folder,
                                   const std::string& name, const fs::path& directory,
                                   std::uint64_t& textsKey) const {
    // The folder's name is the message's id; a folder named otherwise keeps its record's id.
    const std::optional<UUID> named = UUID::parse(name);
    const bool idAgrees = !named || *named == record.id;
    if (idAgrees && StoreLayout::isPlacedIn(record, folder, name))
        return false;
    const std::string staleID = idAgrees ? std::string() : "id " + record.id.string() + ", ";
    const std::string staleFolder = record.folder;
    const std::string staleRaw = record.rawDataRelativePath;
    const UUID id = named.value_or(record.id);
    record.id = id;
    placeRecord(record, folder, name);
    // The file holds the bodies the light record dropped: it is repaired from its own text.
    const std::string outcome = writeBack(directory, textsKey, [&] {
        EmailMessage full = decodeMetadataJSON(text);
        full.id = id;
        placeRecord(full, folder, name);
        return full;
    });
    step(Step::recordRepaired);
    systemLog("Repaired the record of message " + folder + "/" + name + ", which named " + staleID +
              "folder \"" + staleFolder + "\" and raw path \"" + staleRaw + "\"" + outcome);
    return true;
}

bool StoreIndexLoader::isCopyOfAnother(const EmailMessage& record, const std::string& folder,
                                       const std::string& name) const {
    if (record.folder == folder || !StoreLayout::isSingleComponent(record.folder))
        return false;
    struct stat info {};
    const fs::path original = root_ / record.folder / name / StoreLayout::metadataFileName;
    return ::lstat(original.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool StoreIndexLoader::separateCopy(EmailMessage& record, const std::string& text, const std::string& folder,
                                    const std::string& name, const fs::path& directory,
                                    std::uint64_t& textsKey, const std::string& other) const {
    const UUID fresh = UUID::random();
    const std::string freshName = fresh.string();
    const fs::path renamed = directory.parent_path() / freshName;
    try {
        StoreFileSystem::moveDirectory(directory, renamed);
    } catch (const std::exception& error) {
        systemLog("Left message folder " + folder + "/" + name + " out of the listing: " + other +
                  " holds a message of the same id, and it could not be given a new one (" + error.what() +
                  ")");
        return false;
    }
    step(Step::copyRenamed);
    record.id = fresh;
    placeRecord(record, folder, freshName);
    const std::string outcome = writeBack(renamed, textsKey, [&] {
        EmailMessage full = decodeMetadataJSON(text);
        full.id = fresh;
        placeRecord(full, folder, freshName);
        return full;
    });
    step(Step::copyRecordWritten);
    systemLog("Gave message folder " + folder + "/" + name + " the new id " + freshName + ": " + other +
              " holds a message of the same id" + outcome);
    return true;
}

MessagePtr StoreIndexLoader::separateCopyAt(const std::string& folder, const std::string& name,
                                            const std::string& other) {
    const fs::path directory = root_ / folder / name;
    std::string text;
    std::optional<DecodedRecord> decoded;
    try {
        text = StoreFileSystem::readFile(directory / StoreLayout::metadataFileName);
        decoded = decodeWithoutBodies(text);
    } catch (const std::exception& error) {
        systemLog("Left message folder " + folder + "/" + name + " out of the listing: " + other +
                  " holds a message of the same id, and its record cannot be read again (" + error.what() +
                  ")");
        return nullptr;
    }
    std::uint64_t textsKey = 0;
    if (!separateCopy(decoded->record, text, folder, name, directory, textsKey, other))
        return nullptr;
    return LightRecord::make(std::move(decoded->record), decoded->snippet, rootShared_, textsKey);
}

std::optional<EmailMessage> StoreIndexLoader::rebuildRecord(int folderFD, const std::string& folder,
                                                            const std::string& name,
                                                            const fs::path& directory,
                                                            const std::string& problem,
                                                            std::uint64_t& textsKey) const {
    textsKey = 0;
    const std::string where = folder + "/" + name;
    auto leaveAlone = [&](const std::string& why) -> std::optional<EmailMessage> {
        systemLog("Left message folder " + where + " alone: its metadata.json " + problem + " and " + why);
        return std::nullopt;
    };
    const std::optional<UUID> id = UUID::parse(name);
    if (!id)
        return leaveAlone("its name is not a message id");
    const fs::path rawFile = directory / StoreLayout::rawFileName;
    const std::string rawName(StoreLayout::rawFileName);
    const std::string linkRefused = "is a symbolic link, which the store does not follow";
    FileDescriptor directoryFD(openMessageDirectory(folderFD, name, directory, O_PATH));
    std::string raw;
    struct stat rawInfo {};
    try {
        if (directoryFD.get() < 0)
            throw fs::filesystem_error("cannot open message folder", directory,
                                       std::error_code(errno, std::generic_category()));
        StoreFileSystem::readFileAt(directoryFD.get(), rawName.c_str(), rawFile, raw);
    } catch (const fs::filesystem_error& error) {
        if (error.code().value() == ELOOP)
            return leaveAlone("its raw.eml " + linkRefused);
        return leaveAlone(std::string("its raw.eml cannot be read (") + error.what() + ")");
    } catch (const std::exception& error) {
        return leaveAlone(std::string("its raw.eml cannot be read (") + error.what() + ")");
    }
    struct stat attachmentsInfo {};
    const std::string attachmentsName(StoreLayout::attachmentsDirectoryName);
    if (::fstatat(directoryFD.get(), attachmentsName.c_str(), &attachmentsInfo, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(attachmentsInfo.st_mode))
        return leaveAlone("its Attachments folder " + linkRefused);
    // Captured when raw.eml was written, which its moves keep.
    const bool timeKnown =
        ::fstatat(directoryFD.get(), rawName.c_str(), &rawInfo, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(rawInfo.st_mode);
    const Date receivedAt = timeKnown ? Date::fromUnix(static_cast<double>(rawInfo.st_mtim.tv_sec) +
                                                       static_cast<double>(rawInfo.st_mtim.tv_nsec) / 1e9)
                                      : Date::now();
    const StoredRecordBuilder::Filing filing{*id,
                                             folder,
                                             name,
                                             directory,
                                             receivedAt,
                                             static_cast<std::int64_t>(raw.size()),
                                             StoreFileSystem::maxFileNameBytes(directory)};
    // Attachment files found under the names ingest gives are kept; a missing one is written again,
    // and a link in its place is left as it is, the message with it.
    auto placeAttachment = [](const fs::path& file, std::string_view bytes) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(file, error);
        if (fs::is_symlink(status))
            throw fs::filesystem_error("attachment file is a symbolic link", file,
                                       std::error_code(ELOOP, std::generic_category()));
        if (!fs::is_regular_file(status))
            AtomicFile::write(file, bytes);
        return EmailAttachment::Checksums::compute(bytes);
    };
    EmailMessage record;
    try {
        record = StoredRecordBuilder::make(parser_.parse(raw), filing, std::nullopt, placeAttachment);
    } catch (const std::exception& error) {
        return leaveAlone(std::string("it cannot be made again from raw.eml (") + error.what() + ")");
    }
    const std::string outcome =
        writeBack(directory, textsKey, [&]() -> const EmailMessage& { return record; });
    systemLog("Rebuilt the record of message " + where + " from its raw.eml: its metadata.json " + problem +
              outcome);
    return record;
}

MessagePtr StoreIndexLoader::loadMessage(int folderFD, const std::string& folder, const std::string& name,
                                         const fs::path& directory,
                                         std::optional<MessageFolderIdentity>& identity) {
    // Each thread reads every file into the same room; an unusually large file's is not kept.
    thread_local std::string text;
    std::optional<DecodedRecord> decodedText;
    std::optional<EmailMessage> rebuilt;
    // The search texts derived from exactly the file the record now reads as serve it.
    std::uint64_t textsKey = 0;
    thread_local std::string links;
    identity.reset();
    bool written = false;
    std::optional<fs::path> renamed; // where a copy given a fresh id lies now
    switch (tidyAndReadMetadata(folderFD, name, directory, text, links, identity)) {
    case Metadata::absent:
        break;
    case Metadata::linked:
        systemLog("Left message folder " + folder + "/" + name +
                  " alone: its metadata.json is a symbolic link, which the store does not follow");
        break;
    case Metadata::read:
        try {
            decodedText = decodeWithoutBodies(text);
            textsKey = ContentDigest::of(text);
            // A copy of a folder that still lies where its record says gets an id of its own; any
            // other folder decides where its message is and what its id is, whatever the file says.
            if (isCopyOfAnother(decodedText->record, folder, name)) {
                written = true;
                if (!separateCopy(decodedText->record, text, folder, name, directory, textsKey,
                                  decodedText->record.folder + "/" + name))
                    decodedText.reset();
                else
                    renamed = directory.parent_path() / decodedText->record.id.string();
            } else {
                written = repairPlace(decodedText->record, text, folder, name, directory, textsKey);
            }
        } catch (const std::exception& error) {
            rebuilt = rebuildRecord(folderFD, folder, name, directory,
                                    text.empty() ? std::string("is empty")
                                                 : std::string("does not decode (") + error.what() + ")",
                                    textsKey);
        }
        break;
    case Metadata::unreadable:
        rebuilt = rebuildRecord(folderFD, folder, name, directory, "cannot be read (" + text + ")", textsKey);
        break;
    }
    if (text.capacity() > keptReadRoom)
        std::string().swap(text);
    // Only a record read as the file lay, unwritten since, is proven by what was seen before the read.
    if (written || rebuilt || !decodedText)
        identity.reset();
    if (rebuilt)
        return LightRecord::make(std::move(*rebuilt), rootShared_, textsKey);
    if (!decodedText)
        return nullptr;
    DecodedRecord& record = *decodedText;
    if (!links.empty())
        systemLog("Message " + folder + "/" + name + " keeps its record, but its " + links +
                  (links.find(" and ") == std::string::npos ? " is a symbolic link" : " are symbolic links") +
                  ", which the store does not follow");
    if (!record.record.size) {
        record.record.size = renamed ? backfillSize(folderFD, renamed->filename().string(), *renamed)
                                     : backfillSize(folderFD, name, directory);
        textsKey = 0; // the file has just been rewritten
        identity.reset();
    }
    return LightRecord::make(std::move(record.record), record.snippet, rootShared_, textsKey);
}

std::vector<MessagePtr>
StoreIndexLoader::loadMessages(const std::vector<Place>& places,
                               std::vector<std::optional<MessageFolderIdentity>>& identities) {
    // Each folder is opened once, beneath the root and through no link, as a scan's listing finds
    // them; a folder that cannot be reached so holds nothing the store reads.
    FileDescriptor rootFD(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::map<std::string, FileDescriptor> folderFDs;
    for (const Place& place : places)
        if (!folderFDs.contains(place.folder))
            folderFDs.try_emplace(place.folder, rootFD.get() < 0
                                                    ? -1
                                                    : StoreFileSystem::openBeneath(rootFD.get(), place.folder,
                                                                                   O_PATH | O_DIRECTORY));
    std::vector<MessagePtr> loaded(places.size());
    identities.assign(places.size(), std::nullopt);
    ParallelWork::forEach(places.size(), [&](std::size_t i) {
        const int folderFD = folderFDs.at(places[i].folder).get();
        if (folderFD >= 0)
            loaded[i] = loadMessage(folderFD, places[i].folder, places[i].name,
                                    root_ / places[i].folder / places[i].name, identities[i]);
    });
    reportRemovals();
    return loaded;
}

std::optional<std::int64_t> StoreIndexLoader::backfillSize(int folderFD, const std::string& name,
                                                           const fs::path& messageDirectory) {
    FileDescriptor directoryFD(openMessageDirectory(folderFD, name, messageDirectory, O_PATH));
    const std::string rawName(StoreLayout::rawFileName);
    struct stat info {};
    if (directoryFD.get() < 0 ||
        ::fstatat(directoryFD.get(), rawName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode))
        return std::nullopt;
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    // The file is rewritten from itself, bodies included (the index's record has none).
    try {
        const fs::path metadataFile = messageDirectory / StoreLayout::metadataFileName;
        const std::string metadataName(StoreLayout::metadataFileName);
        EmailMessage repaired = decodeMetadataJSON(
            StoreFileSystem::readFileAt(directoryFD.get(), metadataName.c_str(), metadataFile));
        repaired.size = static_cast<std::int64_t>(size);
        AtomicFile::write(metadataFile, encodeMetadataJSON(repaired));
    } catch (const std::exception&) {
        // The index still gets the size; the file is repaired at a later load.
    }
    return static_cast<std::int64_t>(size);
}

void StoreIndexLoader::backfillContentIDsIfNeeded() {
    fs::path marker = root_ / EmailStorage::contentIDBackfillMarker;
    std::error_code error;
    // A link in the marker's place counts as the marker: never followed, so never made elsewhere.
    if (fs::exists(fs::symlink_status(marker, error)))
        return;
    auto folders = StoreLayout::listFolders(root_);
    if (!folders)
        return; // try again at the next load
    std::vector<fs::path> directories;
    for (const StoreLayout::ListedDirectory& folder : *folders) {
        auto messageDirectories = StoreLayout::listDirectories(folder.path, false);
        if (!messageDirectories)
            continue;
        for (StoreLayout::ListedDirectory& directory : *messageDirectories)
            directories.push_back(std::move(directory.path));
    }
    // Each repair touches only its own message directory.
    ParallelWork::forEach(directories.size(), [&](std::size_t i) { backfillContentIDs(directories[i]); });
    int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0)
        ::close(fd);
}

void StoreIndexLoader::backfillContentIDs(const fs::path& messageDirectory) {
    fs::path metadataFile = messageDirectory / StoreLayout::metadataFileName;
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
        // The parser gets the stored bytes exactly as they are, as at ingest.
        ParsedEmail parsed =
            EmailParser{}.parse(StoreFileSystem::readFile(messageDirectory / StoreLayout::rawFileName));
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
        AtomicFile::write(metadataFile, encodeMetadataJSON(record));
    } catch (const std::exception&) {
    }
}

} // namespace postlark
