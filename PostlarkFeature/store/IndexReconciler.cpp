// IndexReconciler.cpp - bringing the store's index up to date with its folders on disk.
#include "store/IndexReconciler.hpp"

#include "store/LightRecord.hpp"
#include "store/ParallelWork.hpp"
#include "store/StoreIndexLoader.hpp"
#include "store/StoreLayout.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace postlark {

namespace fs = std::filesystem;

IndexReconciler::Outcome IndexReconciler::reconcile(const MessageIndex& current,
                                                    const MessageFolderIdentities& identities) const {
    Outcome outcome = compare([&](const UUID& id) { return current.find(id); },
                              [&](const UUID& id) -> const MessageFolderIdentity* {
                                  auto found = identities.find(id);
                                  return found == identities.end() ? nullptr : &found->second;
                              });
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

IndexReconciler::Outcome
IndexReconciler::reconcile(const std::vector<MessagePtr>& held,
                           const std::vector<MessageFolderIdentity>& identities) const {
    std::unordered_map<UUID, std::size_t> byID;
    byID.reserve(held.size());
    for (std::size_t i = 0; i < held.size() && i < identities.size(); ++i)
        byID.insert_or_assign(held[i]->id, i);
    return compare(
        [&](const UUID& id) {
            auto found = byID.find(id);
            return found == byID.end() ? nullptr : held[found->second];
        },
        [&](const UUID& id) -> const MessageFolderIdentity* {
            auto found = byID.find(id);
            return found == byID.end() ? nullptr : &identities[found->second];
        });
}

MessageFolderIdentityList IndexReconciler::identitiesOf(const Outcome& outcome) {
    MessageFolderIdentityList identities;
    identities.reserve(outcome.records.size());
    for (std::size_t i = 0; i < outcome.records.size() && i < outcome.identities.size(); ++i)
        if (outcome.identities[i])
            identities.emplace_back(outcome.records[i]->id, *outcome.identities[i]);
    return identities;
}

IndexReconciler::Outcome
IndexReconciler::compare(const std::function<MessagePtr(const UUID&)>& held,
                         const std::function<const MessageFolderIdentity*(const UUID&)>& identityOf) const {
    std::optional<StoreIndexLoader::Listing> listing = StoreIndexLoader::list(*root_);
    if (!listing)
        return {}; // as a load finds it: nothing
    const std::vector<StoreIndexLoader::Listing::Entry>& entries = listing->entries;

    // Two status queries per message keep its record; only the rest are read.
    std::vector<MessagePtr> found(entries.size());
    std::vector<std::optional<MessageFolderIdentity>> identities(entries.size());
    ParallelWork::forEach(
        entries.size(),
        [&](std::size_t i) {
            const std::string& folder = listing->folders[entries[i].folder].name;
            const std::string& name = entries[i].name;
            const std::optional<UUID> id = UUID::parse(name);
            MessagePtr record = id ? held(*id) : nullptr;
            if (!record || !StoreLayout::isPlacedIn(*record, folder, name))
                return;
            const MessageFolderIdentity* identity = identityOf(*id);
            if (!identity)
                return;
            // The folder's path only where its folder could not be opened: it costs an allocation.
            const int folderFD = listing->folderFDs[entries[i].folder].get();
            if (folderFD >= 0 ? !identity->matches(folderFD, name.c_str(), nullptr)
                              : !identity->matches(-1, nullptr, listing->pathOf(entries[i]).c_str()))
                return;
            found[i] = std::move(record);
            identities[i] = *identity;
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
    StoreIndexLoader loader(root_, activeStaging_);
    std::vector<std::optional<MessageFolderIdentity>> loadedIdentities;
    std::vector<MessagePtr> loaded = loader.loadMessages(reread, loadedIdentities);
    for (std::size_t j = 0; j < loaded.size(); ++j)
        identities[rereadAt[j]] = std::move(loadedIdentities[j]);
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
        found[rereadAt[j]] = std::move(record);
    }
    // Of folders holding one id, the one the index knew the message in keeps it. Records kept
    // unread are the held ones of their folders' names, each in its one place: only a folder read
    // again can share an id with another.
    std::vector<std::size_t> separated;
    if (!rereadAt.empty())
        separated = loader.separateDuplicates(*listing, found, identities, [&](std::size_t i) {
            const MessagePtr before = held(found[i]->id);
            return before && StoreLayout::isPlacedIn(*before, listing->folders[entries[i].folder].name,
                                                     entries[i].name);
        });
    // Changed: what was read again or given a fresh id and is not the record held.
    separated.insert(separated.end(), rereadAt.begin(), rereadAt.end());
    std::sort(separated.begin(), separated.end());
    separated.erase(std::unique(separated.begin(), separated.end()), separated.end());
    for (std::size_t i : separated)
        if (found[i] && found[i] != held(found[i]->id))
            outcome.changed.push_back(found[i]);
    // In listing order, as a load takes them.
    outcome.records.reserve(entries.size());
    outcome.identities.reserve(entries.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i]) {
            outcome.records.push_back(std::move(found[i]));
            outcome.identities.push_back(std::move(identities[i]));
        }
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
