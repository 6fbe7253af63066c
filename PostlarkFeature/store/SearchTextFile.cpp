// SearchTextFile.cpp - the store's derived search texts, kept on disk beside the message folders.
#include "store/SearchTextFile.hpp"

#include "platform/FileDescriptor.hpp"
#include "platform/SystemLog.hpp"
#include "store/ContentDigest.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace postlark {

namespace fs = std::filesystem;

class SearchTextFile::Data {
public:
    explicit Data(int fd) : fd_(fd) {}
    int fd() const { return fd_.get(); }

private:
    FileDescriptor fd_;
};

namespace {

// Both files start with a header: a magic of 8 bytes, the pair's random identity, zeros.
constexpr std::size_t headerSize = 64;
// The digit is the version: texts of another version are started afresh.
constexpr std::string_view dataMagic = "PLSTXTD2";
constexpr std::string_view indexMagic = "PLSTXTI2";
constexpr std::string_view newSuffix = ".new";

// An entry, little-endian: magic, flags, id, key, the offsets of the first region and of the rest,
// the eight part lengths, the digests of the first region and of the rest, and the digest of
// everything before it.
constexpr std::size_t entrySize = 104;
constexpr std::uint32_t entryMagic = 0x45545350; // "PSTE"
constexpr std::uint32_t hasPlainFlag = 1;
constexpr std::uint32_t tagsAppendFlag = 2;
constexpr std::uint32_t filterSharesPlainFlag = 4;
constexpr std::size_t entryDigested = 96;

/// Texts written in one call: a batch is flushed once its texts reach this size.
constexpr std::size_t flushBytes = std::size_t{8} << 20;
/// A search reads locations this close together, and up to this much, in one call.
constexpr std::uint64_t runGap = 16 << 10;
constexpr std::uint64_t runBytes = std::uint64_t{256} << 10;

template <class T> void put(std::string& out, std::size_t at, T value) {
    std::memcpy(out.data() + at, &value, sizeof value);
}

template <class T> T get(std::string_view in, std::size_t at) {
    T value;
    std::memcpy(&value, in.data() + at, sizeof value);
    return value;
}

std::string header(std::string_view magic, const std::array<std::uint8_t, 16>& identity) {
    std::string bytes(headerSize, '\0');
    std::memcpy(bytes.data(), magic.data(), magic.size());
    std::memcpy(bytes.data() + magic.size(), identity.data(), identity.size());
    return bytes;
}

bool writeAll(int fd, std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

/// Reads exactly `size` bytes at `offset` into `out`; false at an error or the end of the file.
bool readExactly(int fd, std::uint64_t offset, std::size_t size, std::string& out) {
    out.resize(size);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t count =
            ::pread(fd, out.data() + filled, size - filled, static_cast<off_t>(offset + filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        filled += static_cast<std::size_t>(count);
    }
    return true;
}

std::uint64_t fileSize(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

/// Opens one of the files in the root for reading and writing: never through a link, and only a
/// regular file. Something else under the name (a link, a pipe) is a stand-in that no file of the
/// store's is: it is removed and a new file made in its place. -1 on failure, errno set.
int openRegular(int rootFD, const std::string& name, int extraFlags = 0) {
    for (int attempt = 0;; ++attempt) {
        const int fd = ::openat(rootFD, name.c_str(),
                                O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | extraFlags, 0600);
        struct stat info {};
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
            return fd;
        const int error = fd >= 0 ? EINVAL : errno;
        if (fd >= 0)
            ::close(fd);
        // ELOOP: a symbolic link; ENXIO: a socket; EINVAL: neither file nor link. Removing a link
        // never touches what it points at.
        if (attempt > 0 || (error != ELOOP && error != ENXIO && error != EINVAL) ||
            ::unlinkat(rootFD, name.c_str(), 0) != 0) {
            errno = error;
            return -1;
        }
    }
}

std::string entryBytes(const SearchTextFile::Location& location) {
    std::string out(entrySize, '\0');
    put<std::uint32_t>(out, 0, entryMagic);
    put<std::uint32_t>(out, 4,
                       (location.hasPlain ? hasPlainFlag : 0) | (location.tagsAppend ? tagsAppendFlag : 0) |
                           (location.filterSharesPlain ? filterSharesPlainFlag : 0));
    std::memcpy(out.data() + 8, location.id.bytes().data(), 16);
    put<std::uint64_t>(out, 24, location.key);
    put<std::uint64_t>(out, 32, location.filterOffset);
    put<std::uint64_t>(out, 40, location.restOffset);
    for (std::size_t part = 0; part < SearchTexts::partCount; ++part)
        put<std::uint32_t>(out, 48 + 4 * part, location.lengths[part]);
    put<std::uint64_t>(out, 80, location.filterDigest);
    put<std::uint64_t>(out, 88, location.restDigest);
    put<std::uint64_t>(out, entryDigested, ContentDigest::of(std::string_view(out).substr(0, entryDigested)));
    return out;
}

/// Whether the texts fit the entry's 32-bit lengths.
bool fitsEntry(const SearchTexts::Layout& layout) {
    return std::all_of(layout.lengths.begin(), layout.lengths.end(), [](std::size_t length) {
        return length <= std::numeric_limits<std::uint32_t>::max();
    });
}

/// Where an id starts its probe in a table of `size` table (a power of two). The ids are random.
std::size_t probeStart(const UUID& id, std::size_t size) {
    std::uint64_t bits;
    std::memcpy(&bits, id.bytes().data(), sizeof bits);
    return static_cast<std::size_t>(bits & (size - 1));
}

struct RootCarrier {
    std::shared_ptr<SearchTextFile> file;
    void operator()(const fs::path* path) const { delete path; }
};

} // namespace

// MARK: - Locations

std::uint64_t SearchTextFile::Placement::firstLength() const {
    if (!filterSharesPlain)
        return lengths[SearchTexts::filterPart];
    std::uint64_t all = 0;
    for (std::uint32_t length : lengths)
        all += length;
    return all;
}

std::uint64_t SearchTextFile::Placement::restLength() const {
    std::uint64_t all = 0;
    for (std::uint32_t length : lengths)
        all += length;
    return all - firstLength();
}

bool SearchTextFile::Placement::inFirst(SearchTexts::View view) const {
    return view == SearchTexts::View::filter || filterSharesPlain;
}

SearchTexts::Layout SearchTextFile::Location::layout() const {
    SearchTexts::Layout result;
    std::copy(lengths.begin(), lengths.end(), result.lengths.begin());
    result.hasPlain = hasPlain;
    result.tagsAppend = tagsAppend;
    result.filterSharesPlain = filterSharesPlain;
    return result;
}

std::pair<std::uint64_t, std::uint64_t> SearchTextFile::Location::range(SearchTexts::View view) const {
    const auto [first, last] = layout().range(view);
    if (inFirst(view))
        return {filterOffset + first, filterOffset + last};
    // The rest begins where the first region ends.
    const std::uint64_t skipped = firstLength();
    return {restOffset + (first - skipped), restOffset + (last - skipped)};
}

std::pair<std::uint64_t, std::uint64_t> SearchTextFile::Location::part(SearchTexts::View view) const {
    if (inFirst(view))
        return {filterOffset, filterOffset + firstLength()};
    return {restOffset, restOffset + restLength()};
}

bool SearchTextFile::Location::checked(SearchTexts::View view) const {
    return (inFirst(view) ? filterChecked : restChecked).load(std::memory_order_acquire);
}

bool SearchTextFile::Location::serves(std::uint64_t wanted) const {
    // The last few keys: a message changed over and over serves its older versions no longer.
    int depth = 0;
    for (const Location* location = this; location && depth < 4; location = location->earlier, ++depth)
        if (location->key == wanted)
            return true;
    return false;
}

void SearchTextFile::LocationMemo::set(const Location* location) {
    const Location* expected = nullptr;
    location_.compare_exchange_strong(expected, location, std::memory_order_acq_rel);
}

/// Puts texts into a data file in batches, each the first regions of its messages and then their
/// rests, and makes their locations and entries.
class SearchTextFile::BatchWriter {
public:
    BatchWriter(SearchTextFile& file, Data& data, std::uint64_t end) : file_(file), data_(data), end_(end) {}

    /// Adds texts laid out as `layout`: `filter` their first region, `rest` the rest.
    void add(const UUID& id, std::uint64_t key, std::string_view filter, std::string_view rest,
             const SearchTexts::Layout& layout, std::uint64_t filterDigest, std::uint64_t restDigest) {
        Location& location = file_.newLocation();
        location.id = id;
        location.key = key;
        location.data = &data_;
        location.filterOffset = filters_.size();
        location.restOffset = rests_.size();
        std::copy(layout.lengths.begin(), layout.lengths.end(), location.lengths.begin());
        location.hasPlain = layout.hasPlain;
        location.tagsAppend = layout.tagsAppend;
        location.filterSharesPlain = layout.filterSharesPlain;
        location.filterDigest = filterDigest;
        location.restDigest = restDigest;
        // Written by this process: known to match.
        location.filterChecked.store(true, std::memory_order_relaxed);
        location.restChecked.store(true, std::memory_order_relaxed);
        filters_.append(filter);
        rests_.append(rest);
        pending_.push_back(&location);
    }
    std::size_t pendingBytes() const { return filters_.size() + rests_.size(); }

    /// Writes the batch; false when that failed (errno set).
    bool flush() {
        if (pending_.empty())
            return true;
        const std::uint64_t restBase = end_ + filters_.size();
        filters_.append(rests_);
        if (!writeAll(data_.fd(), filters_, end_))
            return false;
        for (Location* location : pending_) {
            location->filterOffset += end_;
            location->restOffset += restBase;
            entries_.append(entryBytes(*location));
            done_.push_back(location);
        }
        end_ += filters_.size();
        filters_.clear();
        rests_.clear();
        pending_.clear();
        return true;
    }

    std::uint64_t end() const { return end_; }
    const std::string& entries() const { return entries_; }
    const std::vector<const Location*>& done() const { return done_; }

private:
    SearchTextFile& file_;
    Data& data_;
    std::uint64_t end_;
    std::string filters_;
    std::string rests_;
    std::vector<Location*> pending_;
    std::vector<const Location*> done_;
    std::string entries_;
};

// MARK: - Opening

SearchTextFile::SearchTextFile(fs::path root) : root_(std::move(root)) {}

SearchTextFile::~SearchTextFile() {
    close();
}

void SearchTextFile::close() {
    std::lock_guard lock(writeMutex_);
    closed_ = true;
    writable_.store(false, std::memory_order_release);
    if (indexFD_ >= 0)
        ::close(std::exchange(indexFD_, -1));
    // Closing the root releases the lock for the next store on it.
    if (rootFD_ >= 0)
        ::close(std::exchange(rootFD_, -1));
}

std::shared_ptr<const fs::path> SearchTextFile::sharedRoot(fs::path root,
                                                           std::shared_ptr<SearchTextFile> file) {
    return std::shared_ptr<const fs::path>(new fs::path(std::move(root)), RootCarrier{std::move(file)});
}

SearchTextFile* SearchTextFile::of(const std::shared_ptr<const fs::path>& root) {
    const RootCarrier* carrier = root ? std::get_deleter<RootCarrier>(root) : nullptr;
    return carrier ? carrier->file.get() : nullptr;
}

bool SearchTextFile::open() {
    std::call_once(opened_, [this] {
        std::lock_guard lock(writeMutex_);
        if (!closed_ && openFiles()) {
            readable_.store(true, std::memory_order_release);
            writable_.store(true, std::memory_order_release);
        }
    });
    return readable_.load(std::memory_order_acquire);
}

bool SearchTextFile::openFiles() {
    rootFD_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFD_ < 0)
        return false;
    // Another store on this root (another process, or a second store in this one) has them.
    if (::flock(rootFD_, LOCK_EX | LOCK_NB) != 0) {
        ::close(std::exchange(rootFD_, -1));
        return false;
    }
    // What a compaction cut short left.
    for (std::string_view name : {dataFileName, indexFileName})
        ::unlinkat(rootFD_, (std::string(name) + std::string(newSuffix)).c_str(), 0);

    const int dataFD = openRegular(rootFD_, std::string(dataFileName));
    indexFD_ = openRegular(rootFD_, std::string(indexFileName));
    if (dataFD < 0 || indexFD_ < 0) {
        if (dataFD >= 0)
            ::close(dataFD);
        systemLog("Search texts are kept in memory: cannot open the search text files in " + root_.string() +
                  ": " + std::strerror(errno));
        return false;
    }
    datas_.push_back(std::make_unique<Data>(dataFD));
    data_ = datas_.back().get();

    std::string dataHeader;
    std::string indexHeader;
    const bool headersRead =
        readExactly(dataFD, 0, headerSize, dataHeader) && readExactly(indexFD_, 0, headerSize, indexHeader);
    const bool matching = headersRead && dataHeader.compare(0, dataMagic.size(), dataMagic) == 0 &&
                          indexHeader.compare(0, indexMagic.size(), indexMagic) == 0 &&
                          dataHeader.compare(dataMagic.size(), 16, indexHeader, indexMagic.size(), 16) == 0;
    if (!matching)
        return reset();

    const std::uint64_t dataSize = fileSize(dataFD);
    const std::uint64_t indexSize = fileSize(indexFD_);
    const std::uint64_t entryCount = (indexSize - headerSize) / entrySize;
    std::string entries;
    if (!readExactly(indexFD_, headerSize, static_cast<std::size_t>(entryCount * entrySize), entries))
        return reset();
    loadEntries(entries, data_, dataSize);
    dataEnd_ = dataSize;
    indexEnd_ = headerSize + entryCount * entrySize;
    // A write cut short in the middle of an entry: the next entry starts on the boundary.
    if (indexSize != indexEnd_ && ::ftruncate(indexFD_, static_cast<off_t>(indexEnd_)) != 0)
        return false;
    return true;
}

bool SearchTextFile::reset() {
    clearTable();
    const std::array<std::uint8_t, 16> identity = UUID::random().bytes();
    const int dataFD = data_->fd();
    if (::ftruncate(dataFD, 0) != 0 || ::ftruncate(indexFD_, 0) != 0 ||
        !writeAll(dataFD, header(dataMagic, identity), 0) ||
        !writeAll(indexFD_, header(indexMagic, identity), 0))
        return false;
    dataEnd_ = headerSize;
    indexEnd_ = headerSize;
    return true;
}

void SearchTextFile::loadEntries(std::string_view entries, const Data* data, std::uint64_t dataSize) {
    for (std::size_t at = 0; at + entrySize <= entries.size(); at += entrySize) {
        const std::string_view entry = entries.substr(at, entrySize);
        if (get<std::uint32_t>(entry, 0) != entryMagic ||
            get<std::uint64_t>(entry, entryDigested) != ContentDigest::of(entry.substr(0, entryDigested)))
            continue;
        const std::uint32_t flags = get<std::uint32_t>(entry, 4);
        Placement placed;
        placed.data = data;
        placed.filterOffset = get<std::uint64_t>(entry, 32);
        placed.restOffset = get<std::uint64_t>(entry, 40);
        for (std::size_t part = 0; part < SearchTexts::partCount; ++part)
            placed.lengths[part] = get<std::uint32_t>(entry, 48 + 4 * part);
        placed.hasPlain = (flags & hasPlainFlag) != 0;
        placed.tagsAppend = (flags & tagsAppendFlag) != 0;
        placed.filterSharesPlain = (flags & filterSharesPlainFlag) != 0;
        placed.filterDigest = get<std::uint64_t>(entry, 80);
        placed.restDigest = get<std::uint64_t>(entry, 88);
        // Both regions must lie in the file's written part; lengths of 32 bits cannot overflow the sums.
        auto inside = [&](std::uint64_t offset, std::uint64_t length) {
            return offset >= headerSize && offset <= dataSize && length <= dataSize - offset;
        };
        if (!inside(placed.filterOffset, placed.firstLength()) ||
            !inside(placed.restOffset, placed.restLength()))
            continue;
        std::array<std::uint8_t, 16> id{};
        std::memcpy(id.data(), entry.data() + 8, id.size());
        Location& location = newLocation();
        location.placement() = placed;
        location.id = UUID(id);
        location.key = get<std::uint64_t>(entry, 24);
        // An entry for the same texts under a new key: the message changed in what they do not read.
        if (const Location* before = current(location.id); before && before->placement() == placed)
            location.earlier = before;
        put(&location);
    }
}

SearchTextFile::Location& SearchTextFile::newLocation() {
    return locations_.emplace_back();
}

void SearchTextFile::clearTable() {
    for (Shard& shard : shards_) {
        std::unique_lock lock(shard.mutex);
        shard.table.clear();
        shard.count = 0;
    }
}

SearchTextFile::Shard& SearchTextFile::shardFor(const UUID& id) const {
    return shards_[id.bytes()[15] % shardCount];
}

void SearchTextFile::put(const Location* location) {
    Shard& shard = shardFor(location->id);
    std::unique_lock lock(shard.mutex);
    // Kept at most half full, so probes stay short.
    if (2 * (shard.count + 1) > shard.table.size()) {
        std::vector<const Location*> grown(std::max<std::size_t>(64, 2 * shard.table.size()), nullptr);
        for (const Location* held : shard.table) {
            if (!held)
                continue;
            std::size_t slot = probeStart(held->id, grown.size());
            while (grown[slot])
                slot = (slot + 1) & (grown.size() - 1);
            grown[slot] = held;
        }
        shard.table.swap(grown);
    }
    std::size_t slot = probeStart(location->id, shard.table.size());
    while (shard.table[slot] && shard.table[slot]->id != location->id)
        slot = (slot + 1) & (shard.table.size() - 1);
    if (!shard.table[slot])
        ++shard.count;
    shard.table[slot] = location;
}

// MARK: - Reading

const SearchTextFile::Location* SearchTextFile::current(const UUID& id) const {
    const Shard& shard = shardFor(id);
    std::shared_lock lock(shard.mutex);
    if (shard.table.empty())
        return nullptr;
    std::size_t slot = probeStart(id, shard.table.size());
    while (const Location* location = shard.table[slot]) {
        if (location->id == id)
            return location;
        slot = (slot + 1) & (shard.table.size() - 1);
    }
    return nullptr;
}

const SearchTextFile::Location* SearchTextFile::find(const UUID& id, std::uint64_t key) const {
    if (!readable_.load(std::memory_order_acquire))
        return nullptr;
    const Location* location = current(id);
    if (!location || location->damaged.load(std::memory_order_acquire) || !location->serves(key))
        return nullptr;
    return location;
}

const SearchTextFile::Location* SearchTextFile::locate(const UUID& id, std::uint64_t key,
                                                       LocationMemo& memo) const {
    if (const Location* remembered = memo.get())
        return remembered;
    const Location* found = find(id, key);
    if (found)
        memo.set(found);
    return found;
}

bool SearchTextFile::verify(const Location& location, SearchTexts::View view, std::string_view part) {
    const bool first = location.inFirst(view);
    if (ContentDigest::of(part) != (first ? location.filterDigest : location.restDigest)) {
        // Damaged texts: no search uses them again, and the next load's fill stores them anew.
        location.damaged.store(true, std::memory_order_release);
        return false;
    }
    (first ? location.filterChecked : location.restChecked).store(true, std::memory_order_release);
    return true;
}

std::optional<std::string_view> SearchTextFile::read(const Location& location, SearchTexts::View view,
                                                     std::string& buffer) const {
    if (location.damaged.load(std::memory_order_acquire))
        return std::nullopt;
    const auto [first, last] = location.range(view);
    const int fd = location.data->fd();
    if (location.checked(view)) {
        if (!readExactly(fd, first, static_cast<std::size_t>(last - first), buffer))
            return std::nullopt;
        return std::string_view(buffer);
    }
    // The first read of a location reads the whole part its digest covers.
    const auto [partFirst, partLast] = location.part(view);
    if (!readExactly(fd, partFirst, static_cast<std::size_t>(partLast - partFirst), buffer) ||
        !verify(location, view, buffer))
        return std::nullopt;
    return std::string_view(buffer).substr(static_cast<std::size_t>(first - partFirst),
                                           static_cast<std::size_t>(last - first));
}

void SearchTextFile::readRuns(
    std::vector<Wanted>& wanted, SearchTexts::View view, std::string& buffer,
    const std::function<void(const Wanted&, std::optional<std::string_view>)>& visit) {
    // What each needs read: the view, or on its first read the whole part its digest covers.
    auto span = [view](const Wanted& item) {
        return item.location->checked(view) ? item.location->range(view) : item.location->part(view);
    };
    std::erase_if(wanted, [&](const Wanted& item) {
        if (!item.location->damaged.load(std::memory_order_acquire))
            return false;
        visit(item, std::nullopt);
        return true;
    });
    std::sort(wanted.begin(), wanted.end(), [&](const Wanted& a, const Wanted& b) {
        const Data* x = a.location->data;
        const Data* y = b.location->data;
        return x != y ? std::less<const Data*>()(x, y) : span(a).first < span(b).first;
    });
    for (std::size_t begin = 0; begin < wanted.size();) {
        // A run: locations in one file, each starting close after the end of the one before.
        const Data* data = wanted[begin].location->data;
        const std::uint64_t runFirst = span(wanted[begin]).first;
        std::uint64_t runLast = span(wanted[begin]).second;
        std::size_t end = begin + 1;
        for (; end < wanted.size() && wanted[end].location->data == data; ++end) {
            const auto [first, last] = span(wanted[end]);
            if (first > runLast + runGap || std::max(last, runLast) - runFirst > runBytes)
                break;
            runLast = std::max(last, runLast);
        }
        const bool read =
            readExactly(data->fd(), runFirst, static_cast<std::size_t>(runLast - runFirst), buffer);
        for (std::size_t i = begin; i < end; ++i) {
            const Wanted& item = wanted[i];
            if (!read) {
                visit(item, std::nullopt);
                continue;
            }
            const Location& location = *item.location;
            const auto [first, last] = span(item);
            std::string_view text = std::string_view(buffer).substr(
                static_cast<std::size_t>(first - runFirst), static_cast<std::size_t>(last - first));
            if (!location.checked(view)) {
                if (!verify(location, view, text)) {
                    visit(item, std::nullopt);
                    continue;
                }
                const auto [viewFirst, viewLast] = location.range(view);
                text = text.substr(static_cast<std::size_t>(viewFirst - first),
                                   static_cast<std::size_t>(viewLast - viewFirst));
            }
            visit(item, text);
        }
        begin = end;
    }
}

// MARK: - Writing

bool SearchTextFile::append(const std::vector<Item>& items) {
    std::lock_guard lock(writeMutex_);
    if (!writable_.load(std::memory_order_acquire))
        return false;
    BatchWriter batch(*this, *data_, dataEnd_);
    std::set<std::pair<UUID, std::uint64_t>> inBatch;
    bool written = true;
    for (const Item& item : items) {
        const SearchTexts::Layout& layout = item.texts.layout;
        if (!fitsEntry(layout) || find(item.id, item.key) || !inBatch.emplace(item.id, item.key).second)
            continue;
        const std::string_view bytes = item.texts.bytes;
        // A filter text that shares the plain part reads the whole block: it is kept in one region.
        const std::size_t firstLength =
            layout.filterSharesPlain ? bytes.size() : layout.lengths[SearchTexts::filterPart];
        const std::string_view filter = bytes.substr(0, firstLength);
        const std::string_view rest = bytes.substr(firstLength);
        batch.add(item.id, item.key, filter, rest, layout, ContentDigest::of(filter),
                  ContentDigest::of(rest));
        if (batch.pendingBytes() >= flushBytes && !(written = batch.flush()))
            break;
    }
    // The texts are in the file before any entry names them.
    if (written)
        written = batch.flush();
    if (!written)
        failWrites("write", errno);
    dataEnd_ = batch.end();
    if (!writeEntries(batch.entries()))
        return false;
    for (const Location* location : batch.done())
        put(location);
    return written;
}

bool SearchTextFile::alias(const UUID& id, std::uint64_t oldKey, std::uint64_t newKey) {
    std::lock_guard lock(writeMutex_);
    if (find(id, newKey))
        return true;
    const Location* current = find(id, oldKey);
    if (!writable_.load(std::memory_order_acquire) || !current)
        return false;
    Location& renamed = newLocation();
    renamed.placement() = current->placement();
    renamed.id = current->id;
    renamed.key = newKey;
    renamed.earlier = current;
    renamed.filterChecked.store(current->filterChecked.load(), std::memory_order_relaxed);
    renamed.restChecked.store(current->restChecked.load(), std::memory_order_relaxed);
    if (!writeEntries(entryBytes(renamed)))
        return false;
    put(&renamed);
    return true;
}

bool SearchTextFile::writeEntries(const std::string& entries) {
    if (entries.empty())
        return true;
    if (!writeAll(indexFD_, entries, indexEnd_)) {
        failWrites("write", errno);
        // What was written of the entries stays on the boundary it started from; the next open
        // drops a torn one by its digest.
        return false;
    }
    indexEnd_ += entries.size();
    return true;
}

void SearchTextFile::failWrites(const char* what, int error) {
    writable_.store(false, std::memory_order_release);
    systemLog(std::string("Search texts are no longer written to ") + root_.string() + ": cannot " + what +
              ": " + std::strerror(error));
}

// MARK: - Compaction

SearchTextFile::Usage SearchTextFile::usage(const std::vector<std::pair<UUID, std::uint64_t>>& live) const {
    Usage result;
    {
        std::lock_guard lock(writeMutex_);
        if (dataEnd_ < headerSize)
            return result;
        result.dataBytes = dataEnd_ - headerSize;
        result.entries = (indexEnd_ - headerSize) / entrySize;
    }
    for (const auto& [id, key] : live)
        if (const Location* location = find(id, key)) {
            for (std::uint32_t length : location->lengths)
                result.liveBytes += length;
            ++result.liveEntries;
        }
    return result;
}

bool SearchTextFile::worthCompacting(const Usage& usage) {
    const std::uint64_t deadBytes = usage.dataBytes - std::min(usage.dataBytes, usage.liveBytes);
    const std::uint64_t deadEntries = usage.entries - std::min(usage.entries, usage.liveEntries);
    return (deadBytes > (std::uint64_t{32} << 20) && deadBytes > usage.liveBytes) ||
           deadEntries > 2 * usage.liveEntries + 65536;
}

bool SearchTextFile::compact(const std::vector<std::pair<UUID, std::uint64_t>>& live) {
    std::lock_guard lock(writeMutex_);
    if (!writable_.load(std::memory_order_acquire))
        return false;
    const std::string dataName = std::string(dataFileName);
    const std::string indexName = std::string(indexFileName);
    const std::string newData = dataName + std::string(newSuffix);
    const std::string newIndex = indexName + std::string(newSuffix);
    const int dataFD = openRegular(rootFD_, newData, O_TRUNC);
    const int indexFD = openRegular(rootFD_, newIndex, O_TRUNC);
    // Kept with the others from here on: locations made below name it, even if the rewrite fails.
    datas_.push_back(std::make_unique<Data>(dataFD));
    Data& data = *datas_.back();
    auto abandon = [&] {
        if (indexFD >= 0)
            ::close(indexFD);
        ::unlinkat(rootFD_, newData.c_str(), 0);
        ::unlinkat(rootFD_, newIndex.c_str(), 0);
        return false;
    };
    const std::array<std::uint8_t, 16> identity = UUID::random().bytes();
    if (dataFD < 0 || indexFD < 0 || !writeAll(dataFD, header(dataMagic, identity), 0) ||
        !writeAll(indexFD, header(indexMagic, identity), 0))
        return abandon();

    BatchWriter batch(*this, data, headerSize);
    std::set<UUID> seen;
    std::string filter;
    std::string rest;
    for (const auto& [id, key] : live) {
        const Location* old = find(id, key);
        if (!old || !seen.insert(id).second)
            continue;
        // Only texts that still match their digests are carried over.
        if (!readExactly(old->data->fd(), old->filterOffset, static_cast<std::size_t>(old->firstLength()),
                         filter) ||
            !readExactly(old->data->fd(), old->restOffset, static_cast<std::size_t>(old->restLength()),
                         rest) ||
            ContentDigest::of(filter) != old->filterDigest || ContentDigest::of(rest) != old->restDigest)
            continue;
        batch.add(id, key, filter, rest, old->layout(), old->filterDigest, old->restDigest);
        if (batch.pendingBytes() >= flushBytes && !batch.flush())
            return abandon();
    }
    if (!batch.flush() || !writeAll(indexFD, batch.entries(), headerSize))
        return abandon();
    // The texts first: a kill between the two moves leaves files of two identities, started afresh.
    if (::renameat(rootFD_, newData.c_str(), rootFD_, dataName.c_str()) != 0)
        return abandon();
    if (::renameat(rootFD_, newIndex.c_str(), rootFD_, indexName.c_str()) != 0) {
        failWrites("replace the index", errno);
        ::close(indexFD);
        return false;
    }
    ::close(std::exchange(indexFD_, indexFD));
    data_ = &data;
    dataEnd_ = batch.end();
    indexEnd_ = headerSize + batch.entries().size();
    clearTable();
    for (const Location* location : batch.done())
        put(location);
    return true;
}

} // namespace postlark
