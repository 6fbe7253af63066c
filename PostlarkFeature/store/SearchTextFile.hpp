// SearchTextFile.hpp - the store's derived search texts, kept on disk beside the message folders.
#pragma once

#include "model/UUID.hpp"
#include "store/SearchTexts.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace postlark {

/// The derived search texts (`SearchTexts`) of a store's messages, in two files in the store root:
/// the texts themselves (`dataFileName`), appended in batches, and a list of fixed-size entries
/// (`indexFileName`) that says, for a message id and a key, where its texts lie and what digests they
/// have. The key is the digest (`ContentDigest`) of the metadata.json the texts were derived from, so
/// an entry serves a record only while its metadata.json reads exactly as then: a message folder
/// edited, replaced or restored by hand simply finds no entry. A batch puts the first regions of its
/// messages (`Placement`) one after another and then their rests, so a search reads each view of many
/// messages in one `pread` (`readRuns`): the page cache, not the process, holds the texts.
///
/// A cache and nothing more: the message folders stay the source of truth, and every fault here only
/// costs time. Missing, foreign or damaged files are started afresh; an entry whose own digest fails
/// (a write cut short) is left out, and texts whose digest fails are not used (checked on each
/// location's first read). Entries are written after their texts, so a process killed while writing
/// leaves texts no entry names, at worst. `compact` rewrites both files to temporary names and moves
/// them into place, the texts first; the two files carry a common random identity, so a kill between
/// the two moves leaves a pair that does not match and is started afresh.
///
/// In memory each entry is a `Location` of about a hundred bytes, kept until the object goes (with
/// the files they lie in), so that a record may remember its location without owning it; a table
/// by message id finds the current ones.
///
/// One store at a time uses the files: `open` takes an exclusive lock on the store root (`flock`),
/// and a second store on the same root (in this process or another) finds them unusable and keeps its
/// texts in memory. Threads: lookups and reads from any number of threads at once; the writes
/// (`append`, `alias`, `compact`) from one thread at a time, which the store's writer is.
class SearchTextFile {
public:
    static constexpr std::string_view dataFileName = ".search-texts";
    static constexpr std::string_view indexFileName = ".search-texts-index";

    /// An open texts file.
    class Data;

    /// Where a message's texts lie in a data file, their layout and their digests. The parts lie in
    /// two regions, each with its digest: the first holds the filter part, the rest the others; when
    /// the filter text shares the plain part (`SearchTexts::Layout::filterSharesPlain`), the first
    /// holds every part and the rest is empty.
    struct Placement {
        const Data* data = nullptr;
        /// Where the first region lies, and where the rest lies.
        std::uint64_t filterOffset = 0;
        std::uint64_t restOffset = 0;
        std::array<std::uint32_t, SearchTexts::partCount> lengths{};
        bool hasPlain = false;
        bool tagsAppend = false;
        bool filterSharesPlain = false;
        std::uint64_t filterDigest = 0;
        std::uint64_t restDigest = 0;

        /// The lengths of the two regions.
        std::uint64_t firstLength() const;
        std::uint64_t restLength() const;
        /// Whether `view` reads the first region (else the rest).
        bool inFirst(SearchTexts::View view) const;
        friend bool operator==(const Placement&, const Placement&) = default;
    };

    /// Where the texts of one message, derived from the metadata.json with digest `key`, lie.
    struct Location : Placement {
        UUID id;
        std::uint64_t key = 0;
        /// The same texts under the message's earlier key (a change the texts do not read).
        const Location* earlier = nullptr;
        /// Whether the first region, and the rest, have been read and found to match their digests;
        /// whether either was found not to.
        mutable std::atomic<bool> filterChecked{false};
        mutable std::atomic<bool> restChecked{false};
        mutable std::atomic<bool> damaged{false};

        Placement& placement() { return *this; }
        const Placement& placement() const { return *this; }
        SearchTexts::Layout layout() const;
        /// The bytes of the data file `view` reads: [first, second).
        std::pair<std::uint64_t, std::uint64_t> range(SearchTexts::View view) const;
        /// The bytes of the data file the digest that covers `view` covers.
        std::pair<std::uint64_t, std::uint64_t> part(SearchTexts::View view) const;
        bool checked(SearchTexts::View view) const;
        /// Whether these texts serve `key` (this location's or an earlier one's).
        bool serves(std::uint64_t key) const;
    };

    /// Where a record remembers its location once found, so that later searches look nothing up.
    /// Set once; a copy starts empty.
    class LocationMemo {
    public:
        LocationMemo() = default;
        LocationMemo(const LocationMemo&) {}
        LocationMemo& operator=(const LocationMemo&) = delete;
        const Location* get() const { return location_.load(std::memory_order_acquire); }
        void set(const Location* location);

    private:
        std::atomic<const Location*> location_{nullptr};
    };

    /// One message's texts to append.
    struct Item {
        UUID id;
        std::uint64_t key = 0;
        SearchTexts::Derived texts;
    };

    /// A file for the store at `root`; nothing is opened yet.
    explicit SearchTextFile(std::filesystem::path root);
    SearchTextFile(const SearchTextFile&) = delete;
    SearchTextFile& operator=(const SearchTextFile&) = delete;
    ~SearchTextFile();

    /// Opens (on the first call) and reads the entries; whether the files can be read. Never fails.
    bool open();
    /// Stops writing and hands the files to the next store on the root; what is stored stays
    /// readable for whoever still holds records of this store.
    void close();
    /// Whether texts can still be written: opened, and no write has failed.
    bool writable() const { return writable_.load(std::memory_order_acquire); }

    /// The texts stored for the message `id` derived from the metadata.json whose digest is `key`;
    /// null when there are none (or the file is not open, or they were found damaged). A location
    /// stays valid for as long as this object lives.
    const Location* find(const UUID& id, std::uint64_t key) const;
    /// The same through a record's memo: looked up once, then remembered.
    const Location* locate(const UUID& id, std::uint64_t key, LocationMemo& memo) const;
    /// `view` of the texts at `location`, read into `buffer`; nothing when they cannot be read or do
    /// not match their digest (then they are never used again in this process).
    std::optional<std::string_view> read(const Location& location, SearchTexts::View view,
                                         std::string& buffer) const;

    /// One location wanted by a search that reads many (`readRuns`).
    struct Wanted {
        const Location* location = nullptr;
        /// The caller's number for it.
        std::size_t index = 0;
    };
    /// Reads `view` of every wanted location, those lying close together in one read, and calls
    /// `visit` with each (in no particular order) and its text, or nothing when it cannot be read or
    /// does not match its digest. `buffer` holds the reads; a text is valid until `visit` returns.
    static void readRuns(std::vector<Wanted>& wanted, SearchTexts::View view, std::string& buffer,
                         const std::function<void(const Wanted&, std::optional<std::string_view>)>& visit);

    /// Writes the texts of `items` not stored yet (one entry each); false when writing failed, after
    /// which nothing more is written.
    bool append(const std::vector<Item>& items);
    /// Records that the texts stored for (`id`, `oldKey`) serve `newKey` too: a message whose
    /// metadata.json changed only in what the texts do not read. Whether `newKey` is served now
    /// (false when nothing is stored under `oldKey`, or writing failed).
    bool alias(const UUID& id, std::uint64_t oldKey, std::uint64_t newKey);

    /// Bytes of texts in the file and how many of them `live` (id and key of every message the store
    /// holds) still uses; entries likewise.
    struct Usage {
        std::uint64_t dataBytes = 0;
        std::uint64_t liveBytes = 0;
        std::uint64_t entries = 0;
        std::uint64_t liveEntries = 0;
    };
    Usage usage(const std::vector<std::pair<UUID, std::uint64_t>>& live) const;
    /// Whether `usage` shows enough dead texts or entries that a rewrite pays.
    static bool worthCompacting(const Usage& usage);
    /// Rewrites the files with the texts of `live` alone. False when that failed (the old files stay).
    bool compact(const std::vector<std::pair<UUID, std::uint64_t>>& live);

    /// The store root shared with the store's light records, carrying `file`, so that whoever holds a
    /// record can find its store's texts (`of`).
    static std::shared_ptr<const std::filesystem::path> sharedRoot(std::filesystem::path root,
                                                                   std::shared_ptr<SearchTextFile> file);
    /// The file carried by a root made by `sharedRoot`; null for any other.
    static SearchTextFile* of(const std::shared_ptr<const std::filesystem::path>& root);

private:
    /// Current locations by id, in open addressing: a slot holds a location or nothing.
    struct Shard {
        mutable std::shared_mutex mutex;
        std::vector<const Location*> table;
        std::size_t count = 0;
    };
    static constexpr std::size_t shardCount = 16;
    class BatchWriter;

    Shard& shardFor(const UUID& id) const;
    bool openFiles();
    /// Starts both files afresh (empty, with a new identity). False when that failed.
    bool reset();
    void clearTable();
    void loadEntries(std::string_view entries, const Data* data, std::uint64_t dataSize);
    /// Makes `location` the current one of its id.
    void put(const Location* location);
    /// The current location of the id, whatever its key and state.
    const Location* current(const UUID& id) const;
    /// A new location in the arena.
    Location& newLocation();
    bool writeEntries(const std::string& entries);
    /// Checks the part of `location` that `view` reads against its digest; marks it damaged when
    /// the part does not match.
    static bool verify(const Location& location, SearchTexts::View view, std::string_view part);
    void failWrites(const char* what, int error);

    const std::filesystem::path root_;
    std::once_flag opened_;
    /// Set by `close`: the files are never opened after it.
    bool closed_ = false;
    std::atomic<bool> readable_{false};
    std::atomic<bool> writable_{false};
    /// The store root, open and locked while the files are ours.
    int rootFD_ = -1;
    int indexFD_ = -1;
    /// Every texts file this object has used (a compaction adds one), the current one last; kept
    /// open, for the locations in them.
    std::vector<std::unique_ptr<Data>> datas_;
    Data* data_ = nullptr;
    /// Every location made; only appended to (by the writers), so locations never move.
    std::deque<Location> locations_;
    /// Where the next texts and the next entry go.
    std::uint64_t dataEnd_ = 0;
    std::uint64_t indexEnd_ = 0;
    /// Serialises the writers.
    mutable std::mutex writeMutex_;
    mutable std::array<Shard, shardCount> shards_;
};

} // namespace postlark
