// IndexReconciler.hpp - bringing the store's index up to date with its folders on disk.
#pragma once

#include "model/EmailMessage.hpp"
#include "model/UUID.hpp"
#include "store/MessageFolderIdentity.hpp"
#include "store/MessageIndex.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace postlark {

/// Makes the index the store would load now out of the one it holds, reading again only what changed
/// on disk since its records were read: the folders and message directories are listed, a record
/// whose directory is where it says and whose folder and metadata.json still have the identity
/// they had when it was read (`MessageFolderIdentity`: device, inode, size, status-change and
/// modification times; the status-change time is the kernel's own, which no copying tool sets
/// back, and a rename moves the folder's) is kept as it is, and every other directory (new, moved,
/// renamed into place, changed, or without a proven identity) is read as a load reads it
/// (`StoreIndexLoader::loadMessages`, repairs included), and of folders holding one id all but one
/// get a fresh one (`StoreIndexLoader::separateDuplicates`). Records found nowhere any more leave.
/// A record read again that equals the one held stays that very record, so holders of a listing
/// and the search texts kept with records see no change where there is none.
///
/// Runs inside the store operation that asks for it (the store holds its lock); lists and reads on
/// a few threads of its own. Never fails: what cannot be listed or read drops out, as in a load.
class IndexReconciler {
public:
    IndexReconciler(std::shared_ptr<const std::filesystem::path> root, std::set<UUID> activeStaging)
        : root_(std::move(root)), activeStaging_(std::move(activeStaging)) {}

    /// What is on disk now, against the index it was compared with.
    struct Outcome {
        /// Every record on disk now; the unchanged ones are the index's own.
        std::vector<MessagePtr> records;
        /// The records of `records` that the index does not hold (new, moved or changed).
        std::vector<MessagePtr> changed;
        /// Ids the index holds that are on disk no more.
        std::vector<UUID> gone;
        /// The folders on disk.
        std::set<std::string> folders;
        /// How many message folders were read again (changed or not).
        std::size_t reread = 0;
        /// The proven identity of each of `records`' folders, in the same order; nothing where
        /// unproven.
        std::vector<std::optional<MessageFolderIdentity>> identities;
    };

    /// What is on disk now, compared with `current`, whose records' folders had `identities` when
    /// they were read.
    Outcome reconcile(const MessageIndex& current, const MessageFolderIdentities& identities) const;
    /// The same against records held elsewhere (an index snapshot's, with the identity of each, in
    /// the same order), by id; `gone` stays empty.
    Outcome reconcile(const std::vector<MessagePtr>& held,
                      const std::vector<MessageFolderIdentity>& identities) const;

    /// The proven identities of `outcome`'s records.
    static MessageFolderIdentityList identitiesOf(const Outcome& outcome);

    /// Makes `index` hold what `outcome` found: nothing happens when nothing changed (the index keeps
    /// its generation), a few changes are made in place (the index keeps its change log), many
    /// rebuild it. Whether anything changed.
    static bool apply(MessageIndex& index, Outcome outcome);

private:
    /// `reconcile` without `gone`: `held` gives the record held for an id, or nullptr, and
    /// `identityOf` the identity its folder had when it was read, or nullptr.
    Outcome compare(const std::function<MessagePtr(const UUID&)>& held,
                    const std::function<const MessageFolderIdentity*(const UUID&)>& identityOf) const;

    /// Changes up to this many are made in place: each costs a shift of the order lists, a rebuild
    /// a sort of all records.
    static constexpr std::size_t inPlaceChanges = 256;

    std::shared_ptr<const std::filesystem::path> root_;
    std::set<UUID> activeStaging_;
};

} // namespace postlark
