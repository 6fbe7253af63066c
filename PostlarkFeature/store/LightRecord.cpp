// LightRecord.cpp - the store's in-memory form of a message: its record without the three bodies.
#include "store/LightRecord.hpp"

#include "store/ContentDigest.hpp"
#include "store/MessageFile.hpp"
#include "store/MessageSnippet.hpp"
#include "store/MetadataBodies.hpp"
#include "store/SearchTextFile.hpp"
#include "store/StoreLayout.hpp"

#include <utility>

namespace postlark {

namespace {

/// The deleter of a light record's control block doubles as the home of its extras, so that any
/// copy or alias of the pointer finds them with std::get_deleter, and no other pointer can. It holds
/// the record too, so that a record and its extras take one allocation: the pointers handed out
/// share the control block's ownership and point at `message`.
struct Extras {
    /// Ended when the last owner goes (a weak pointer may keep the block a while longer).
    mutable std::optional<EmailMessage> message;
    /// How the snippet is kept: most snippets are the record's preview, whole or cut with "..." after
    /// it, and are not kept a second time.
    enum class Snippet : std::uint8_t { kept, preview, cutPreview };
    /// Only when `snippetForm` is `kept`.
    std::string snippet;
    Snippet snippetForm = Snippet::kept;
    std::shared_ptr<const std::filesystem::path> root;
    std::uint64_t textsKey = 0;
    /// The record these extras were made for: a pointer aliasing its ownership may point elsewhere.
    const EmailMessage* record = nullptr;
    SearchTextCache::Memo memo;
    SearchTextFile::LocationMemo location;
    void operator()(const EmailMessage*) const { message.reset(); }
};

const Extras* extrasOf(const MessagePtr& record) {
    return record ? std::get_deleter<Extras>(record) : nullptr;
}

constexpr std::string_view cutMark = "...";

/// How `snippet` is kept beside `record`.
Extras::Snippet snippetFormOf(const EmailMessage& record, std::string_view snippet) {
    if (!record.bodyPreview)
        return Extras::Snippet::kept;
    const std::string& preview = *record.bodyPreview;
    if (snippet == preview)
        return Extras::Snippet::preview;
    if (snippet.size() == preview.size() + cutMark.size() && snippet.starts_with(preview) &&
        snippet.ends_with(cutMark))
        return Extras::Snippet::cutPreview;
    return Extras::Snippet::kept;
}

/// The snippet `extras` keep for their record.
std::string snippetOf(const Extras& extras) {
    switch (extras.snippetForm) {
    case Extras::Snippet::kept:
        return extras.snippet;
    case Extras::Snippet::preview:
        return *extras.record->bodyPreview;
    case Extras::Snippet::cutPreview:
        return *extras.record->bodyPreview + std::string(cutMark);
    }
    return extras.snippet;
}

} // namespace

MessagePtr LightRecord::make(EmailMessage full, std::shared_ptr<const std::filesystem::path> root,
                             std::uint64_t textsKey) {
    const std::string snippet = MessageSnippet::of(full);
    full.htmlBody.reset();
    full.textBody.reset();
    full.plainTextBody.reset();
    return make(std::move(full), snippet, std::move(root), textsKey);
}

MessagePtr LightRecord::make(EmailMessage withoutBodies, std::string_view snippet,
                             std::shared_ptr<const std::filesystem::path> root, std::uint64_t textsKey) {
    const Extras::Snippet form = snippetFormOf(withoutBodies, snippet);
    std::string kept(form == Extras::Snippet::kept ? snippet : std::string_view());
    MessagePtr owner(
        nullptr,
        Extras{std::move(withoutBodies), std::move(kept), form, std::move(root), textsKey, nullptr, {}, {}});
    Extras* extras = std::get_deleter<Extras>(owner);
    extras->record = &*extras->message;
    return MessagePtr(std::move(owner), extras->record);
}

MessagePtr LightRecord::withChanges(const MessagePtr& record, EmailMessage changed) {
    const Extras* extras = extrasOf(record);
    if (!extras)
        return std::make_shared<const EmailMessage>(std::move(changed));
    // The change touches nothing the search texts read, so they keep their key.
    return make(std::move(changed), snippetOf(*extras), extras->root, extras->textsKey);
}

std::uint64_t LightRecord::textsKey(const MessagePtr& record) {
    const Extras* extras = extrasOf(record);
    return extras ? extras->textsKey : 0;
}

SearchTextFile* LightRecord::textFile(const MessagePtr& record) {
    const Extras* extras = extrasOf(record);
    return extras ? SearchTextFile::of(extras->root) : nullptr;
}

LightRecord::StoredTexts LightRecord::storedTexts(const MessagePtr& record) {
    Extras* extras = record ? std::get_deleter<Extras>(record) : nullptr;
    if (!extras || extras->record != record.get())
        return {};
    return {SearchTextFile::of(extras->root), extras->textsKey, &extras->location};
}

SearchTextCache::Memo* LightRecord::searchTextMemo(const MessagePtr& record) {
    Extras* extras = record ? std::get_deleter<Extras>(record) : nullptr;
    return extras && extras->record == record.get() ? &extras->memo : nullptr;
}

bool LightRecord::isLight(const MessagePtr& record) {
    return extrasOf(record) != nullptr;
}

std::optional<std::string> LightRecord::snippet(const MessagePtr& record) {
    const Extras* extras = extrasOf(record);
    if (!extras)
        return std::nullopt;
    return snippetOf(*extras);
}

std::shared_ptr<const std::filesystem::path> LightRecord::root(const MessagePtr& record) {
    const Extras* extras = extrasOf(record);
    return extras ? extras->root : nullptr;
}

namespace {

/// The record's metadata.json path relative to the store root; throws like
/// `LightRecord::withBodiesFromDisk`.
std::string metadataPath(const EmailMessage& record) {
    auto directory = StoreLayout::messageDirectoryRelative(record.rawDataRelativePath);
    if (!directory)
        throw MessageFile::Refused("record has no message directory");
    // metadata.json sits beside raw.eml; the same containment rule as for the message's other files.
    return *directory + "/" + std::string(StoreLayout::metadataFileName);
}

/// The bodies searches read from the text of a metadata.json, as much as `wanted` says.
LightRecord::SearchBodies searchBodiesIn(std::string_view text, LightRecord::BodiesFor wanted) {
    using BodiesFor = LightRecord::BodiesFor;
    LightRecord::SearchBodies found;
    if (wanted == BodiesFor::storedTexts)
        found.digest = ContentDigest::of(text);
    std::optional<MetadataBodies::Split> bodies =
        MetadataBodies::split(text, MetadataBodies::text | MetadataBodies::plain, false);
    // Without a plain-text body the search texts read the HTML body; that case is rare, so the
    // file is split again instead of decoding every HTML body. (The first split checked the HTML
    // body already, so the second fails only where the first did.)
    const bool withHTML = wanted != BodiesFor::bodySearch;
    if (withHTML && bodies && !bodies->plainTextBody)
        bodies = MetadataBodies::split(text, MetadataBodies::html | MetadataBodies::text, false);
    if (!bodies) {
        EmailMessage stored = decodeMetadataJSON(text);
        bodies.emplace();
        bodies->textBody = std::move(stored.textBody);
        bodies->plainTextBody = std::move(stored.plainTextBody);
        bodies->htmlBody = std::move(stored.htmlBody);
    }
    found.textBody = std::move(bodies->textBody);
    found.plainTextBody = std::move(bodies->plainTextBody);
    if (withHTML && !found.plainTextBody)
        found.htmlBody = std::move(bodies->htmlBody);
    return found;
}

/// The search bodies of `record` through an opened root. Each thread reads every file into the
/// same room; an unusually large file's is not kept.
LightRecord::SearchBodies searchBodiesThrough(const EmailMessage& record, const MessageFile::Root& root,
                                              LightRecord::BodiesFor wanted) {
    constexpr std::size_t keptRoom = std::size_t{256} << 10;
    thread_local std::string text;
    MessageFile::open(root, record, metadataPath(record)).readAll(text);
    LightRecord::SearchBodies bodies = searchBodiesIn(text, wanted);
    if (text.capacity() > keptRoom)
        std::string().swap(text);
    return bodies;
}

} // namespace

LightRecord::SearchBodies LightRecord::searchBodiesFromDisk(const EmailMessage& record,
                                                            const std::filesystem::path& root, BodiesFor wanted) {
    return searchBodiesThrough(record, MessageFile::Root(root), wanted);
}

std::optional<LightRecord::SearchBodies> LightRecord::searchBodiesOf(const MessagePtr& record,
                                                                     const MessageFile::Root* opened,
                                                                     BodiesFor wanted) {
    const Extras* extras = extrasOf(record);
    if (!extras || !extras->root)
        return std::nullopt;
    const std::filesystem::path& root = *extras->root;
    if (opened && opened->path().native() == root.native())
        return searchBodiesThrough(*record, *opened, wanted);
    return searchBodiesFromDisk(*record, root, wanted);
}

std::unique_ptr<MessageFile::Root> LightRecord::openRootOf(const std::vector<MessagePtr>& records) {
    for (const MessagePtr& record : records)
        if (const Extras* extras = extrasOf(record); extras && extras->root)
            return std::make_unique<MessageFile::Root>(*extras->root);
    return nullptr;
}

EmailMessage LightRecord::withBodiesFromDisk(const EmailMessage& record, const std::filesystem::path& root) {
    EmailMessage stored = decodeMetadataJSON(MessageFile::open(root, record, metadataPath(record)).read());
    EmailMessage result = record;
    result.htmlBody = std::move(stored.htmlBody);
    result.textBody = std::move(stored.textBody);
    result.plainTextBody = std::move(stored.plainTextBody);
    return result;
}

} // namespace postlark
