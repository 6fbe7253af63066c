// StoreLayout.cpp - names and paths of the store's directories and files.
#include "store/StoreLayout.hpp"

#include "store/ParallelWork.hpp"
#include "text/UTF8.hpp"

#include <system_error>
#include <utility>

namespace postlark {

namespace fs = std::filesystem;

namespace {

/// Calls `found(name, entry)` for each directory a listing of `directory` shows (see
/// `StoreLayout::listDirectories`); false when the directory cannot be listed.
template <class Found>
bool forEachListedDirectory(const fs::path& directory, bool includeHidden, Found&& found) {
    std::error_code error;
    // The error_code overloads keep the walk from throwing; a directory that cannot be opened
    // gives false, which `listDirectories` turns into nullopt.
    fs::directory_iterator it(directory, error);
    if (error)
        return false;
    // An error while advancing ends the walk, but the function still returns true with the entries
    // found so far.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break; // what was listed so far still counts
        std::string name = it->path().filename().string();
        if (!includeHidden && name.starts_with('.'))
            continue;
        // The listing's own entry type, where the file system gives one, spares a stat per entry.
        std::error_code typeError;
        // `is_symlink` is asked first because `is_directory` follows links, so a link to a
        // directory would pass it. Any type error skips only that entry.
        if (it->is_symlink(typeError) || typeError || !it->is_directory(typeError) || typeError)
            continue;
        found(std::move(name), *it);
    }
    return true;
}

} // namespace

std::optional<std::vector<StoreLayout::ListedDirectory>>
StoreLayout::listDirectories(const fs::path& directory, bool includeHidden) {
    // Gives nullopt only when the directory cannot be opened; an empty directory gives an empty
    // vector.
    std::vector<ListedDirectory> result;
    if (!forEachListedDirectory(directory, includeHidden,
                                [&](std::string name, const fs::directory_entry& entry) {
                                    result.push_back({std::move(name), entry.path()});
                                }))
        return std::nullopt;
    return result;
}

std::optional<std::vector<StoreLayout::ListedDirectory>> StoreLayout::listFolders(const fs::path& root) {
    // Hidden entries are listed so that ".Trash" can be kept. For example, ".Trash" and "Inbox"
    // stay, while ".cache" and a name that is not valid UTF-8 are dropped.
    auto entries = listDirectories(root, true);
    if (!entries)
        return std::nullopt;
    std::erase_if(*entries, [](const ListedDirectory& entry) {
        return (entry.name.starts_with('.') && entry.name != trashFolderName) ||
               !isRoutableFolderName(entry.name);
    });
    return entries;
}

bool StoreLayout::isRoutableFolderName(std::string_view name) {
    return UTF8::isValid(name);
}

std::vector<std::vector<std::string>>
StoreLayout::listMessageDirectoryNames(const std::vector<ListedDirectory>& folders) {
    // The vector is sized before the parallel loop, so each task writes only its own slot `i` and
    // needs no lock. A folder that cannot be listed leaves its slot empty, because the listing's
    // result is ignored.
    std::vector<std::vector<std::string>> listings(folders.size());
    ParallelWork::forEach(
        folders.size(),
        [&](std::size_t i) {
            forEachListedDirectory(folders[i].path, false, [&](std::string name, const fs::directory_entry&) {
                listings[i].push_back(std::move(name));
            });
        },
        1);
    return listings;
}

bool StoreLayout::isSingleComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string StoreLayout::lastPathComponent(std::string_view path) {
    // For example, "Inbox/42/raw.eml" gives "raw.eml", and "Inbox/" gives "".
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string StoreLayout::withoutTrailingSlash(std::string path) {
    // The `size() > 1` bound keeps a lone "/". So "//" becomes "/", and "a//" becomes "a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string StoreLayout::relativePath(const fs::path& root, const fs::path& path) {
    // Only the path loses its trailing slashes; the root is compared exactly as written.
    std::string text = withoutTrailingSlash(path.string());
    const std::string rootText = root.string();
    if (text == rootText)
        return {};
    // Root "/" needs its own case because the prefix test below would look for "//". Here "/a/b"
    // gives "a/b".
    if (rootText == "/")
        return text.starts_with('/') ? text.substr(1) : lastPathComponent(text);
    // Only a whole-component prefix is inside the root: /r2/x is not below /r.
    if (text.size() > rootText.size() && text.starts_with(rootText) && text[rootText.size()] == '/')
        return text.substr(rootText.size() + 1);
    // Anything outside the root, such as "/r2/x" under "/r", falls back to its last component "x".
    return lastPathComponent(text);
}

std::optional<std::string> StoreLayout::messageDirectoryRelative(std::string_view rawDataRelativePath) {
    if (rawDataRelativePath.empty() || rawDataRelativePath.front() == '/')
        return std::nullopt;
    // The text after the last "/" is the file name. Only the directory part before it is checked.
    std::size_t slash = rawDataRelativePath.rfind('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view directory = rawDataRelativePath.substr(0, slash);
    std::size_t components = 0;
    std::size_t start = 0;
    // Using `<=` also visits the empty piece after a final "/". So "Inbox//raw.eml" fails on its
    // empty middle component, while "Inbox/42/raw.eml" counts 2 components and returns "Inbox/42".
    while (start <= directory.size()) {
        std::size_t end = directory.find('/', start);
        if (end == std::string_view::npos)
            end = directory.size();
        if (!isSingleComponent(directory.substr(start, end - start)))
            return std::nullopt;
        ++components;
        start = end + 1;
    }
    // A single component such as "42/raw.eml" would name a whole folder, so it is refused.
    if (components < 2)
        return std::nullopt;
    return std::string(directory);
}

void StoreLayout::relocate(EmailMessage& record, const std::string& folder) {
    relocate(record, folder, record.id.string());
}

void StoreLayout::relocate(EmailMessage& record, const std::string& folder, std::string_view directoryName) {
    record.folder = folder;
    // With folder "Inbox" and directory "42", the base is "Inbox/42/". An attachment at
    // "Old/7/Attachments/a.pdf" then becomes "Inbox/42/Attachments/a.pdf".
    const std::string base = folder + "/" + std::string(directoryName) + "/";
    record.rawDataRelativePath = base + std::string(rawFileName);
    for (EmailAttachment& attachment : record.attachments)
        attachment.storage.relativePath = base + std::string(attachmentsDirectoryName) + "/" +
                                          lastPathComponent(attachment.storage.relativePath);
}

namespace {

/// Whether `path` is `folder`/`directoryName`/ followed by a rest; the rest is put in `rest`.
bool startsWithPlace(std::string_view path, std::string_view folder, std::string_view directoryName,
                     std::string_view& rest) {
    // The length test keeps both index reads in range. For "Inbox" and "42" the shortest match is
    // "Inbox/42/" (9 characters), which leaves at least 3 characters after the folder prefix for
    // `path[2]`.
    if (path.size() < folder.size() + directoryName.size() + 2 || !path.starts_with(folder) ||
        path[folder.size()] != '/')
        return false;
    path.remove_prefix(folder.size() + 1);
    if (!path.starts_with(directoryName) || path[directoryName.size()] != '/')
        return false;
    // `rest` may be empty, so callers compare it themselves.
    rest = path.substr(directoryName.size() + 1);
    return true;
}

} // namespace

bool StoreLayout::isPlacedIn(const EmailMessage& record, std::string_view folder,
                             std::string_view directoryName) {
    std::string_view rest;
    // The raw path must be exactly folder/directoryName/raw.eml, with nothing after it.
    if (record.folder != folder ||
        !startsWithPlace(record.rawDataRelativePath, folder, directoryName, rest) || rest != rawFileName)
        return false;
    for (const EmailAttachment& attachment : record.attachments) {
        // relocate keeps the last component: Attachments/<name>, no further folder.
        if (!startsWithPlace(attachment.storage.relativePath, folder, directoryName, rest) ||
            !rest.starts_with(attachmentsDirectoryName) || rest.size() <= attachmentsDirectoryName.size() ||
            rest[attachmentsDirectoryName.size()] != '/' ||
            rest.substr(attachmentsDirectoryName.size() + 1).find('/') != std::string_view::npos)
            return false;
    }
    // A record with no attachments is placed once its folder and raw path match.
    return true;
}

} // namespace postlark
