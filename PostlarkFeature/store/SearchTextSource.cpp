// SearchTextSource.cpp - store records' search texts, from their store's text file or their bodies.
#include "store/SearchTextSource.hpp"

#include "store/LightRecord.hpp"
#include "store/SearchTextFile.hpp"

#include <vector>

namespace postlark {

namespace {

/// The stored location of the record's texts, when its store's file serves it and holds them.
const SearchTextFile::Location* storedLocation(const MessagePtr& record,
                                               const LightRecord::StoredTexts& stored) {
    // A missing file, a zero key or a file that fails to open gives no location, so `read` and
    // `readMany` fall through to deriving.
    if (!stored.file || stored.key == 0 || !stored.file->open())
        return nullptr;
    return stored.file->locate(record->id, stored.key, *stored.memo);
}

/// `read` for a record whose texts are not read from the file (or were found damaged).
std::optional<std::string_view> derived(const MessagePtr& record, const LightRecord::StoredTexts& stored,
                                        SearchTexts::View view, std::string& buffer,
                                        const MessageFile::Root* opened, SearchTexts::Layout* layout) {
    // Texts are derived only for a store whose file can be written; for any other record the
    // answer is empty, leaving its texts to the caller.
    if (!stored.file || stored.key == 0 || !stored.file->open() || !stored.file->writable())
        return std::nullopt;
    std::optional<LightRecord::SearchBodies> bodies = LightRecord::searchBodiesOf(record, opened, LightRecord::BodiesFor::texts);
    if (!bodies)
        return std::nullopt;
    // The mask asks only for the parts this view reads, never every view, so the filter text never
    // shares the plain part here and comes out whole.
    SearchTexts::Derived texts = SearchTexts::derive(*record, bodies->htmlBody, bodies->textBody,
                                                     bodies->plainTextBody, SearchTexts::viewMask(view));
    if (layout)
        *layout = texts.layout;
    // The derived block is local, so the text is copied into the caller's buffer, which the
    // returned view points into.
    buffer.assign(texts.view(view));
    return std::string_view(buffer);
}

/// Room for rebuilt filter texts, one per thread.
std::string& rebuildBuffer() {
    constexpr std::size_t keptRoom = std::size_t{256} << 10;
    thread_local std::string buffer;
    // Past 256 << 10 = 262144 bytes of capacity, the buffer is swapped with an empty one to give
    // its room back.
    if (buffer.capacity() > keptRoom)
        std::string().swap(buffer);
    return buffer;
}

} // namespace

std::optional<std::string_view> SearchTextSource::read(const MessagePtr& record, SearchTexts::View view,
                                                       std::string& buffer, const MessageFile::Root* opened,
                                                       SearchTexts::Layout* layout) {
    const LightRecord::StoredTexts stored = LightRecord::storedTexts(record);
    if (const SearchTextFile::Location* location = storedLocation(record, stored)) {
        if (auto text = stored.file->read(*location, view, buffer)) {
            const SearchTexts::Layout found = location->layout();
            if (layout)
                *layout = found;
            // Only a filter view whose text shares the plain part needs rebuilding; other views
            // return what the file read, which may be only part of `buffer`.
            if (view != SearchTexts::View::filter || !found.filterSharesPlain)
                return text;
            std::string& rebuilt = rebuildBuffer();
            SearchTexts::filterText(*text, found, rebuilt);
            // Swapping instead of copying leaves the rebuilt text in the caller's buffer, and the
            // buffer's old room becomes this thread's rebuild room for the next call.
            buffer.swap(rebuilt);
            return std::string_view(buffer);
        }
        // Texts that do not read back as written are not used; derived below like missing ones.
    }
    // Reached with no stored location, or when the stored texts failed to read.
    return derived(record, stored, view, buffer, opened, layout);
}

void SearchTextSource::readMany(const MessagePtr* records, std::size_t count, SearchTexts::View view,
                                const MessageFile::Root* opened,
                                const std::function<void(std::size_t, const Answer&)>& visit) {
    // Records are split into those the file can read together and those whose texts must be
    // derived one by one.
    std::vector<SearchTextFile::Wanted> wanted;
    std::vector<std::size_t> others;
    for (std::size_t i = 0; i < count; ++i) {
        const LightRecord::StoredTexts stored = LightRecord::storedTexts(records[i]);
        if (const SearchTextFile::Location* location = storedLocation(records[i], stored))
            wanted.push_back({location, i});
        else
            others.push_back(i);
    }
    // The views handed to the callback point into `runs`, so each answer is visited inside the
    // callback, before `runs` changes.
    thread_local std::string runs;
    SearchTextFile::readRuns(wanted, view, runs,
                             [&](const SearchTextFile::Wanted& item, std::optional<std::string_view> text) {
                                 if (!text) {
                                     // A failed file read joins the records derived after the
                                     // runs.
                                     others.push_back(item.index);
                                     return;
                                 }
                                 Answer answer;
                                 answer.text = text;
                                 answer.layout = item.location->layout();
                                 visit(item.index, answer);
                             });
    // Keep no more room than a usual run needs.
    if (runs.capacity() > (std::size_t{1} << 20))
        std::string().swap(runs);
    // Every derived answer is written into this one buffer, so its text is valid only until the
    // next record is derived.
    std::string& buffer = threadBuffer();
    for (std::size_t index : others) {
        const MessagePtr& record = records[index];
        Answer answer;
        try {
            answer.text =
                derived(record, LightRecord::storedTexts(record), view, buffer, opened, &answer.layout);
        } catch (...) {
            // The failure is kept in the answer instead of escaping, with its text left empty.
            answer.failure = std::current_exception();
        }
        visit(index, answer);
    }
}

bool SearchTextSource::serves(const MessagePtr& record) {
    const LightRecord::StoredTexts stored = LightRecord::storedTexts(record);
    // A writable file serves every record because it can derive; a file that cannot be written
    // serves only texts it finds.
    return stored.file && stored.key != 0 && stored.file->open() &&
           (stored.file->writable() || stored.file->find(record->id, stored.key));
}

bool SearchTextSource::holds(const MessagePtr& record) {
    const LightRecord::StoredTexts stored = LightRecord::storedTexts(record);
    // Unlike `storedLocation`, this never calls `open()`.
    return stored.file && stored.key != 0 && stored.file->locate(record->id, stored.key, *stored.memo);
}

std::string& SearchTextSource::threadBuffer() {
    constexpr std::size_t keptRoom = std::size_t{256} << 10;
    thread_local std::string buffer;
    if (buffer.capacity() > keptRoom)
        std::string().swap(buffer);
    return buffer;
}

} // namespace postlark
