// StoreIndexLoader.cpp - building the store's index from the metadata.json files on disk.
#include "store/StoreIndexLoader.hpp"

#include "platform/AtomicFile.hpp"
#include "platform/SystemLog.hpp"
#include "store/EmailStorage.hpp"
#include "store/LightRecord.hpp"
#include "store/MessageSnippet.hpp"
#include "store/ParallelWork.hpp"
#include "store/StoreFileSystem.hpp"
#include "store/StoreLayout.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace postlark {

namespace fs = std::filesystem;

namespace {

/// A message directory found by a scan, with the folder that holds it.
struct MessageDirectory {
    std::string folder;
    fs::path path;
};

/// A light record as decoded from metadata.json text: the record without bodies and its snippet.
struct DecodedRecord {
    EmailMessage record;
    std::string snippet;
};

/// Decodes metadata.json text like `decodeMetadataJSON`, but drops the three bodies as the parser
/// meets them, keeping only the snippet source (the plain text, else the text body, else the
/// preview). Throws RecordDecodingError as the full decoder does.
DecodedRecord decodeWithoutBodies(std::string_view text) {
    using nlohmann::json;
    std::optional<std::string> plainText;
    std::optional<std::string> textBody;
    enum class Body { none, html, text, plain } pending = Body::none;
    auto callback = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth != 1)
            return true;
        if (event == json::parse_event_t::key) {
            const auto& key = parsed.get_ref<const std::string&>();
            pending = key == "htmlBody" ? Body::html
                      : key == "textBody" ? Body::text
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
    DecodedRecord decoded{messageFromJSON(document), {}};
    decoded.snippet = plainText  ? MessageSnippet::of(*plainText)
                      : textBody ? MessageSnippet::of(*textBody)
                                 : MessageSnippet::of(decoded.record);
    return decoded;
}

} // namespace

MessageIndex StoreIndexLoader::load() {
    backfillContentIDsIfNeeded();
    removeStagingLeftovers();
    MessageIndex index = scan();
    const std::size_t files = removedFiles_;
    const std::size_t directories = removedDirectories_;
    if (files + directories > 0)
        systemLog("Removed what interrupted or failed stores left in " + root_.string() + ": " +
                  std::to_string(files) + " temporary files, " + std::to_string(directories) +
                  " unfinished message folders");
    return index;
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

bool StoreIndexLoader::tidyMessageDirectory(const fs::path& directory) {
    bool hasMetadata = false;
    bool keep = false; // raw.eml or anything that is not the store's own leftover
    std::optional<fs::path> attachments;
    std::vector<fs::path> temporaries;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name == StoreLayout::metadataFileName) {
            hasMetadata = true;
        } else if (AtomicFile::isTemporaryName(name)) {
            temporaries.push_back(it->path());
        } else if (name == StoreLayout::attachmentsDirectoryName && it->is_directory(error) &&
                   !it->is_symlink(error)) {
            attachments = it->path();
        } else {
            keep = true;
        }
    }
    if (error)
        return hasMetadata; // not fully listed: touch nothing
    for (const fs::path& file : temporaries)
        if (fs::remove(file, error))
            ++removedFiles_;
    if (hasMetadata)
        return true; // attachments are complete before metadata.json is written
    if (attachments) {
        bool attachmentsKept = false;
        for (fs::directory_iterator it(*attachments, error), end; !error && it != end; it.increment(error)) {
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
    if (!keep && fs::remove_all(directory, error) > 0 && !error)
        ++removedDirectories_;
    return false;
}

MessageIndex StoreIndexLoader::scan() {
    auto folders = StoreLayout::listFolders(root_);
    if (!folders)
        return MessageIndex{};
    std::set<std::string> folderNames;
    std::vector<MessageDirectory> candidates;
    for (const StoreLayout::ListedDirectory& folder : *folders) {
        folderNames.insert(folder.name);
        auto messageDirectories = StoreLayout::listDirectories(folder.path, false);
        if (!messageDirectories)
            continue;
        for (StoreLayout::ListedDirectory& directory : *messageDirectories)
            candidates.push_back({folder.name, std::move(directory.path)});
    }

    // Reading and decoding the metadata.json files is nearly all of the load's cost; it is spread over
    // a few threads, and the results are taken in listing order.
    std::vector<std::optional<DecodedRecord>> decoded(candidates.size());
    ParallelWork::forEach(candidates.size(), [&](std::size_t i) {
        if (!tidyMessageDirectory(candidates[i].path))
            return;
        fs::path metadataFile = candidates[i].path / StoreLayout::metadataFileName;
        try {
            decoded[i] = decodeWithoutBodies(StoreFileSystem::readFile(metadataFile));
        } catch (const std::exception&) {
            // unreadable: left out of every listing, its files stay on disk
        }
    });

    std::vector<MessagePtr> records;
    records.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!decoded[i])
            continue;
        EmailMessage& record = decoded[i]->record;
        if (!record.size)
            record.size = backfillSize(candidates[i].path);
        // The directory that holds the message decides its folder, whatever the file says.
        record.folder = candidates[i].folder;
        records.push_back(LightRecord::make(std::move(record), std::move(decoded[i]->snippet), rootShared_));
        decoded[i].reset();
    }
    return MessageIndex::build(records, std::move(folderNames));
}

std::optional<std::int64_t> StoreIndexLoader::backfillSize(const fs::path& messageDirectory) {
    std::error_code error;
    auto size = fs::file_size(messageDirectory / StoreLayout::rawFileName, error);
    if (error)
        return std::nullopt;
    // The file is rewritten from itself, bodies included (the index's record has none).
    try {
        const fs::path metadataFile = messageDirectory / StoreLayout::metadataFileName;
        EmailMessage repaired = decodeMetadataJSON(StoreFileSystem::readFile(metadataFile));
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
    if (fs::exists(marker, error))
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
    int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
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
