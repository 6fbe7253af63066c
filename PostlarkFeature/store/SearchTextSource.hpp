// SearchTextSource.hpp - store records' search texts, from their store's text file or their bodies.
#pragma once

#include "model/EmailMessage.hpp"
#include "store/MessageFile.hpp"
#include "store/SearchTexts.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace postlark {

/// Where the searches get the texts (`SearchTexts`) of the store's light records: from the store's
/// `SearchTextFile` when they are stored there; when the file is in use but they are not stored yet
/// (a message just written, or a store whose file is being filled), derived now from the bodies in
/// the record's metadata.json and not kept (the store's writer stores them). Records of no store with
/// a usable file (plain records, light records of a second store on the same root, a file that
/// cannot be written) get nothing: their searches keep the texts in memory (`SearchTextCache`).
///
/// Stateless and thread-safe.
struct SearchTextSource {
    /// `view` of the record's texts, in `buffer` (for the filter view `buffer` holds exactly the
    /// text; for the others the answer may be part of it). `opened`: the store root opened for a
    /// search, as `LightRecord::searchBodiesOf` takes it. `layout`, when given, receives the layout of
    /// the texts read. Nothing when the record's texts are not this source's to give (above). Throws the
    /// read or decode error of the bodies when the texts must be derived and the bodies cannot be read
    /// (ENOENT when the message is gone).
    static std::optional<std::string_view> read(const MessagePtr& record, SearchTexts::View view,
                                                std::string& buffer, const MessageFile::Root* opened,
                                                SearchTexts::Layout* layout = nullptr);

    /// One record's answer of `readMany`.
    struct Answer {
        /// The text; nothing when the record's texts are not this source's to give, or on `failure`.
        std::optional<std::string_view> text;
        SearchTexts::Layout layout;
        /// Why the bodies the texts had to be derived from could not be read.
        std::exception_ptr failure;
    };
    /// `read` of `count` records at once: the stored texts that lie close together in the file are
    /// read in one call. Calls `visit` once for each record, with its index and its answer (valid until
    /// `visit` returns), in no particular order. Unlike `read`, a filter view answers with the bytes the
    /// view reads, which `SearchTexts::filterText` makes the text. Never throws.
    static void readMany(const MessagePtr* records, std::size_t count, SearchTexts::View view,
                         const MessageFile::Root* opened,
                         const std::function<void(std::size_t, const Answer&)>& visit);

    /// Whether `read` answers for the record (without reading anything but the file's entries).
    static bool serves(const MessagePtr& record);
    /// Whether the record's texts are in its store's file now, so `read` gives them without reading
    /// its bodies; false while the file is still being opened (never waits for it).
    static bool holds(const MessagePtr& record);

    /// A buffer for reading texts on this thread, whose room is reused for the next record; an
    /// unusually large one's room is given back when the next call takes it.
    static std::string& threadBuffer();
};

} // namespace postlark
