// IndexReconciler.cpp - bringing the store's index up to date with its folders on disk.
#include "store/IndexReconciler.hpp"

#include "store/LightRecord.hpp"
#include "store/ParallelWork.hpp"
#include "store/StoreIndexLoader.hpp"
#include "store/StoreLayout.hpp"

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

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
    std::optional<StoreIndexLoader::Listing> listing = StoreIndexLoader::list(*root_);
    if (!listing) {
        // As a load finds it: nothing.
        Outcome nothing;
        nothing.gone = current.orderedIDs(true);
        return nothing;
    }
    const std::vector<StoreIndexLoader::Listing::Entry>& entries = listing->entries;

    // One status query per message keeps its record; only the rest are read.
    const Clock::time_point changedAfter = readSince - clockSlack;
    std::vector<MessagePtr> unchanged(entries.size());
    ParallelWork::forEach(
        entries.size(),
        [&](std::size_t i) {
            const std::string& folder = listing->folders[entries[i].folder].name;
            const std::string& name = entries[i].name;
            const std::optional<UUID> id = UUID::parse(name);
            MessagePtr record = id ? current.find(*id) : nullptr;
            if (!record || !StoreLayout::isPlacedIn(*record, folder, name))
                return;
            const std::string file = name + "/" + std::string(StoreLayout::metadataFileName);
            struct stat info {};
            const int folderFD = listing->folderFDs[entries[i].folder].get();
            const int status = folderFD >= 0 ? ::fstatat(folderFD, file.c_str(), &info, 0)
                                             : ::stat((entries[i].path / file).c_str(), &info);
            if (status != 0 || !S_ISREG(info.st_mode) || timeOf(info.st_ctim) >= changedAfter ||
                timeOf(info.st_mtim) >= changedAfter)
                return;
            unchanged[i] = std::move(record);
        },
        64, ParallelWork::Load::io);

    Outcome outcome;
    outcome.folders = std::move(listing->folderNames);
    std::vector<StoreIndexLoader::Place> reread;
    outcome.records.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (unchanged[i])
            outcome.records.push_back(std::move(unchanged[i]));
        else
            reread.push_back({listing->folders[entries[i].folder].name, entries[i].name});
    }
    // A record read again that equals the index's stays the index's. Its search texts must have come
    // from the same file too: a body changed on disk changes the file's digest alone.
    for (MessagePtr& record : StoreIndexLoader(root_, activeStaging_).loadMessages(reread)) {
        MessagePtr before = current.find(record->id);
        const std::string* snippet = LightRecord::snippet(record);
        const std::string* snippetBefore = LightRecord::snippet(before);
        if (before && *before == *record && snippet && snippetBefore && *snippet == *snippetBefore &&
            LightRecord::textsKey(before) == LightRecord::textsKey(record))
            record = std::move(before);
        else
            outcome.changed.push_back(record);
        outcome.records.push_back(std::move(record));
    }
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

void IndexReconciler::apply(MessageIndex& index, Outcome outcome) {
    if (outcome.changed.empty() && outcome.gone.empty() && outcome.folders == index.folders())
        return;
    if (outcome.changed.size() + outcome.gone.size() > inPlaceChanges) {
        index = MessageIndex::build(outcome.records, std::move(outcome.folders));
        return;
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
}

} // namespace postlark
