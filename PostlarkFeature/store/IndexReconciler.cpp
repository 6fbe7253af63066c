// IndexReconciler.cpp - bringing the store's index up to date with its folders on disk.
#include "store/IndexReconciler.hpp"

#include "store/LightRecord.hpp"
#include "store/ParallelWork.hpp"
#include "store/StoreIndexLoader.hpp"
#include "store/StoreLayout.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace postlark {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::system_clock;

Clock::time_point timeOf(const timespec& time) {
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec)));
}

/// How far before the last read a file's time may lie and still be read again: file times come from
/// the kernel's coarse clock, a tick or so behind the one the read was stamped with.
constexpr std::chrono::seconds clockSlack{1};

} // namespace

IndexReconciler::Outcome IndexReconciler::reconcile(const MessageIndex& current,
                                                    Clock::time_point readSince) const {
    Outcome outcome = compare([&](const UUID& id) { return current.find(id); }, readSince);
    // Nothing changed: every record is one of the index's, each once, so none can be gone.
    if (outcome.changed.empty() && outcome.records.size() == current.size(true))
        return outcome;
    std::unordered_set<UUID> seen;
    seen.reserve(outcome.records.size());
    for (const MessagePtr& record : outcome.records)
        seen.insert(record->id);
    for (const UUID& id : current.orderedIDs(true))
        if (!seen.contains(id))
            outcome.gone.push_back(id);
    return outcome;
}

IndexReconciler::Outcome IndexReconciler::reconcile(const std::vector<MessagePtr>& held,
                                                    Clock::time_point readSince) const {
    std::unordered_map<UUID, MessagePtr> byID;
    byID.reserve(held.size());
    for (const MessagePtr& record : held)
        byID.insert_or_assign(record->id, record);
    return compare(
        [&](const UUID& id) {
            auto found = byID.find(id);
            return found == byID.end() ? nullptr : found->second;
        },
        readSince);
}

IndexReconciler::Outcome IndexReconciler::compare(const std::function<MessagePtr(const UUID&)>& held,
                                                  Clock::time_point readSince) const {
    std::optional<StoreIndexLoader::Listing> listing = StoreIndexLoader::list(*root_);
    if (!listing)
        return {}; // as a load finds it: nothing
    const std::vector<StoreIndexLoader::Listing::Entry>& entries = listing->entries;

    // One status query per message keeps its record; only the rest are read.
    const Clock::time_point changedAfter = readSince - clockSlack;
    std::vector<MessagePtr> found(entries.size());
    ParallelWork::forEach(
        entries.size(),
        [&](std::size_t i) {
            const std::string& folder = listing->folders[entries[i].folder].name;
            const std::string& name = entries[i].name;
            const std::optional<UUID> id = UUID::parse(name);
            MessagePtr record = id ? held(*id) : nullptr;
            if (!record || !StoreLayout::isPlacedIn(*record, folder, name))
                return;
            const std::string file = name + "/" + std::string(StoreLayout::metadataFileName);
            struct stat info {};
            const int folderFD = listing->folderFDs[entries[i].folder].get();
            // A link is no record of the store's: it is not followed, and the load leaves it alone.
            const int status = folderFD >= 0 ? ::fstatat(folderFD, file.c_str(), &info, AT_SYMLINK_NOFOLLOW)
                                             : ::lstat((listing->pathOf(entries[i]) / file).c_str(), &info);
            if (status != 0 || !S_ISREG(info.st_mode) || timeOf(info.st_ctim) >= changedAfter ||
                timeOf(info.st_mtim) >= changedAfter)
                return;
            found[i] = std::move(record);
        },
        64, ParallelWork::Load::io);

    Outcome outcome;
    outcome.folders = std::move(listing->folderNames);
    std::vector<StoreIndexLoader::Place> reread;
    std::vector<std::size_t> rereadAt;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!found[i]) {
            reread.push_back({listing->folders[entries[i].folder].name, entries[i].name});
            rereadAt.push_back(i);
        }
    outcome.reread = reread.size();
    // A record read again that equals the one held stays the one held. Its search texts must have come
    // from the same file too: a body changed on disk changes the file's digest alone.
    std::vector<MessagePtr> loaded = StoreIndexLoader(root_, activeStaging_).loadMessages(reread);
    for (std::size_t j = 0; j < loaded.size(); ++j) {
        MessagePtr& record = loaded[j];
        if (!record)
            continue;
        MessagePtr before = held(record->id);
        const std::optional<std::string> snippet = LightRecord::snippet(record);
        const std::optional<std::string> snippetBefore = LightRecord::snippet(before);
        if (before && *before == *record && snippet && snippetBefore && *snippet == *snippetBefore &&
            LightRecord::textsKey(before) == LightRecord::textsKey(record))
            record = std::move(before);
        else
            outcome.changed.push_back(record);
        found[rereadAt[j]] = std::move(record);
    }
    // In listing order, as a load takes them (of two folders holding one id, the later wins).
    outcome.records.reserve(entries.size());
    for (MessagePtr& record : found)
        if (record)
            outcome.records.push_back(std::move(record));
    return outcome;
}

bool IndexReconciler::apply(MessageIndex& index, Outcome outcome) {
    if (outcome.changed.empty() && outcome.gone.empty() && outcome.folders == index.folders())
        return false;
    if (outcome.changed.size() + outcome.gone.size() > inPlaceChanges) {
        index = MessageIndex::build(outcome.records, std::move(outcome.folders));
        return true;
    }
    for (const UUID& id : outcome.gone)
        index.remove(id);
    for (MessagePtr& record : outcome.changed)
        index.upsert(std::move(record));
    const std::set<std::string> known = index.folders();
    for (const std::string& folder : known)
        if (!outcome.folders.contains(folder))
            index.eraseFolder(folder);
    for (const std::string& folder : outcome.folders)
        index.addFolder(folder);
    return true;
}

} // namespace postlark
