// StoreLayout.hpp - names and paths of the store's directories and files.
#pragma once

#include "model/EmailMessage.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// The on-disk shape of the store: root/folder/ID/{raw.eml, metadata.json, Attachments/name}, the
/// Trash as the folder ".Trash". Pure path arithmetic plus directory listings; the listings pass
/// over symbolic links and report an unlistable directory as nothing. Thread-safe, throws nothing.
struct StoreLayout {
    static constexpr std::string_view rawFileName = "raw.eml";
    static constexpr std::string_view metadataFileName = "metadata.json";
    static constexpr std::string_view attachmentsDirectoryName = "Attachments";

    /// A directory entry of a listing: its name and path.
    struct ListedDirectory {
        std::string name;
        std::filesystem::path path;
    };

    /// The directories in `directory`, hidden ones included or not; nothing when the directory
    /// cannot be listed. Entries whose type cannot be learned are passed over, and so are symbolic
    /// links: a link is not a directory of the store, and following one would let the store read or
    /// move mail elsewhere.
    static std::optional<std::vector<ListedDirectory>> listDirectories(const std::filesystem::path& directory,
                                                                       bool includeHidden);
    /// The folders the store visits: directories directly under the root that are ".Trash" or not
    /// hidden, and whose name is valid UTF-8 (`isRoutableFolderName`).
    static std::optional<std::vector<ListedDirectory>> listFolders(const std::filesystem::path& root);
    /// Whether a folder name can be listed and named back: every route and record carries names as
    /// UTF-8 text, so a name that is not valid UTF-8 would be listed under another name than its own
    /// and be reachable under none.
    static bool isRoutableFolderName(std::string_view name);
    /// The names of the message directories (not hidden) of each of `folders`, in the same order; a
    /// folder that cannot be listed has none. Large folders cost the kernel a while: they are listed
    /// side by side. Names only: a path each would be most of a large store's listing.
    static std::vector<std::vector<std::string>>
    listMessageDirectoryNames(const std::vector<ListedDirectory>& folders);

    /// A name that is exactly one path component (not empty, ".", "..", and without "/" or NUL).
    static bool isSingleComponent(std::string_view name);
    /// The text after the last "/" (the whole text without one).
    static std::string lastPathComponent(std::string_view path);
    /// The path text without trailing "/" (the root "/" stays).
    static std::string withoutTrailingSlash(std::string path);

    /// `path` relative to `root` ("" for the root itself); a path outside the root gives its last
    /// component. Both are compared as written, by whole components.
    static std::string relativePath(const std::filesystem::path& root, const std::filesystem::path& path);

    /// The message directory of a record whose raw path has the store's shape folder/ID/raw.eml (at
    /// least two directory components, none empty, "." or ".."). Moves and removals use only such
    /// directories: an empty or hand-edited path must never make them act on the root, a whole
    /// folder or anything outside the store.
    static std::optional<std::string> messageDirectoryRelative(std::string_view rawDataRelativePath);

    /// The record as it reads once its directory has moved to `folder`/ID: folder, raw path and
    /// every attachment path point there (an attachment keeps its file name).
    static void relocate(EmailMessage& record, const std::string& folder);
    /// The same for a message directory named `directoryName` (normally the id's text).
    static void relocate(EmailMessage& record, const std::string& folder, std::string_view directoryName);
    /// Whether the record reads as `relocate` to `folder`/`directoryName` would make it: its folder,
    /// its raw path and every attachment path name that place. Allocates nothing.
    static bool isPlacedIn(const EmailMessage& record, std::string_view folder,
                           std::string_view directoryName);
};

} // namespace postlark
