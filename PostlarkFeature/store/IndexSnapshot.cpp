// IndexSnapshot.cpp - the index's light records kept in one file beside the folders, for a fast start.
#include "store/IndexSnapshot.hpp"

#include "platform/FileDescriptor.hpp"
#include "store/LightRecord.hpp"
#include "store/ParallelWork.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace postlark {

namespace fs = std::filesystem;

namespace {

// File: magic, version, payload length, payload checksum, then the payload: the root's device and
// inode, the record count, each record's offset in the payload, and the records, each followed by
// the identity of its folder.
constexpr char magic[8] = {'P', 'L', 'K', 'I', 'N', 'D', 'E', 'X'};
/// Raised whenever the record's fields or their encoding change; a file of another version is not used.
constexpr std::uint64_t formatVersion = 3;
// The header is the eight magic bytes followed by three eight-byte numbers (version, payload
// length, checksum), so 8 + 3 × 8 = 32.
constexpr std::size_t headerSize = 32;

/// A checksum that finds a cut, a flipped bit or bytes of another write; not a defence against
/// anyone who may write into the store anyway. Four independent lanes keep it near memory speed.
std::uint64_t checksumOf(std::string_view bytes) {
    constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87ull;
    constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4Full;
    auto rotate = [](std::uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); };
    // Each lane starts from its own seed, so equal words in different lanes do not cancel when the
    // lanes are summed.
    std::uint64_t lanes[4] = {prime1 + prime2, prime2, 0, 0 - prime1};
    const char* data = bytes.data();
    std::size_t i = 0;
    // The payload is taken in whole 32-byte blocks, with eight bytes going to each lane; a payload
    // shorter than 32 bytes skips this loop and is mixed only by the tail loop below.
    for (; i + 32 <= bytes.size(); i += 32)
        for (int lane = 0; lane < 4; ++lane) {
            std::uint64_t word;
            // memcpy reads the word whatever the alignment of the mapped or string data.
            std::memcpy(&word, data + i + 8 * lane, 8);
            lanes[lane] = rotate(lanes[lane] + word * prime2, 31) * prime1;
        }
    std::uint64_t hash =
        rotate(lanes[0], 1) + rotate(lanes[1], 7) + rotate(lanes[2], 12) + rotate(lanes[3], 18);
    // The 0 to 31 bytes left over after the last whole block are mixed in one at a time.
    for (; i < bytes.size(); ++i)
        hash = rotate(hash ^ (static_cast<unsigned char>(data[i]) * prime1), 11) * prime2;
    // Folding the length in makes payloads of different lengths start the final mix from different
    // values.
    hash ^= bytes.size();
    // The last shifts and multiply spread the high bits into the low ones, so a one-bit change
    // reaches the whole result.
    hash ^= hash >> 33;
    hash *= prime2;
    hash ^= hash >> 29;
    return hash;
}

// Builds the binary form in memory. Each number is eight bytes in the host's byte order, and
// `Reader` reads it back the same way.
class Writer {
public:
    std::string bytes;

    void number(std::uint64_t value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); }
    void real(double value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); }
    // A text is its length as an eight-byte number, then its bytes with no terminator.
    void text(std::string_view value) {
        number(value.size());
        bytes.append(value);
    }
    void optionalText(const std::optional<std::string>& value) {
        // Presence is one byte, 0 or 1; `Reader::flag` rejects any other value as damage.
        bytes.push_back(value ? 1 : 0);
        if (value)
            text(*value);
    }
    void texts(const std::vector<std::string>& values) {
        number(values.size());
        for (const std::string& value : values)
            text(value);
    }
    void id(const UUID& value) { bytes.append(reinterpret_cast<const char*>(value.bytes().data()), 16); }

    void attachment(const EmailAttachment& attachment) {
        id(attachment.id);
        text(attachment.fileName);
        text(attachment.mimeType);
        // The signed size goes through as its unsigned bit pattern, and `Reader::attachment` casts
        // it back, so negative values survive.
        number(static_cast<std::uint64_t>(attachment.size));
        text(attachment.storage.relativePath);
        optionalText(attachment.contentID);
        text(attachment.partID);
        optionalText(attachment.disposition);
        bytes.push_back(attachment.checksums ? 1 : 0);
        if (attachment.checksums) {
            text(attachment.checksums->md5);
            text(attachment.checksums->sha1);
            text(attachment.checksums->sha256);
        }
    }

    void file(const MessageFolderIdentity::File& file) {
        number(file.device);
        number(file.inode);
        number(file.size);
        number(static_cast<std::uint64_t>(file.changedNs));
        number(static_cast<std::uint64_t>(file.modifiedNs));
    }
    void identity(const MessageFolderIdentity& identity) {
        file(identity.folder);
        file(identity.metadata);
    }

    // The fields are written in exactly the order `Reader::record` reads them; the two must change
    // together.
    void record(const EmailMessage& message, const std::string& snippet, std::uint64_t textsKey) {
        id(message.id);
        text(message.folder);
        real(message.receivedAt.secondsSinceReference);
        text(message.envelopeFrom);
        texts(message.recipients);
        text(message.subject);
        optionalText(message.bodyPreview);
        text(message.rawDataRelativePath);
        bytes.push_back(message.size ? 1 : 0);
        if (message.size)
            number(static_cast<std::uint64_t>(*message.size));
        number(message.attachments.size());
        for (const EmailAttachment& each : message.attachments)
            attachment(each);
        number(message.headers.size());
        for (const auto& [name, value] : message.headers) {
            text(name);
            text(value);
        }
        bytes.push_back(message.isRead ? 1 : 0);
        optionalText(message.originalFolder);
        texts(message.tags());
        text(snippet);
        number(textsKey);
    }
};

// The error raised for any unusable file; its message becomes the `problem` that
// `IndexSnapshot::read` reports.
struct Unusable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Reads what `Writer` wrote; every read is checked against the end, so a damaged file that slipped
/// past the checksum still cannot read outside it.
class Reader {
public:
    Reader(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t number() {
        std::uint64_t value;
        std::memcpy(&value, take(sizeof value), sizeof value);
        return value;
    }
    double real() {
        double value;
        std::memcpy(&value, take(sizeof value), sizeof value);
        return value;
    }
    bool flag() {
        // `take` has already checked that one byte is left, so the dereference stays inside the
        // data.
        const char value = *take(1);
        if (value != 0 && value != 1)
            throw Unusable("damaged record");
        return value == 1;
    }
    std::string_view textView() {
        const std::uint64_t size = number();
        // A length longer than what remains is reported as damage before `take` would report it as
        // a cut.
        if (size > bytes_.size())
            throw Unusable("damaged record");
        return std::string_view(take(size), size);
    }
    std::string text() { return std::string(textView()); }
    std::optional<std::string> optionalText() {
        if (!flag())
            return std::nullopt;
        return text();
    }
    std::vector<std::string> texts() {
        // `count` bounds the number of strings by the bytes left, so a garbled count cannot
        // allocate a huge vector.
        std::vector<std::string> values(count());
        for (std::string& value : values)
            value = text();
        return values;
    }
    UUID id() {
        std::array<std::uint8_t, 16> value;
        std::memcpy(value.data(), take(16), 16);
        return UUID(value);
    }
    /// A count of items that each take at least eight bytes (a text's length, an id).
    std::size_t count() {
        const std::uint64_t value = number();
        // For example, with 80 bytes left at most 10 items are accepted, so a damaged count near
        // 2^60 throws instead of allocating.
        if (value > bytes_.size() / 8)
            throw Unusable("damaged record");
        return static_cast<std::size_t>(value);
    }

    EmailAttachment attachment() {
        EmailAttachment attachment;
        attachment.id = id();
        attachment.fileName = text();
        attachment.mimeType = text();
        attachment.size = static_cast<std::int64_t>(number());
        attachment.storage.relativePath = text();
        attachment.contentID = optionalText();
        attachment.partID = text();
        attachment.disposition = optionalText();
        if (flag()) {
            EmailAttachment::Checksums checksums;
            checksums.md5 = text();
            checksums.sha1 = text();
            checksums.sha256 = text();
            attachment.checksums = std::move(checksums);
        }
        return attachment;
    }

    MessageFolderIdentity::File file() {
        MessageFolderIdentity::File file;
        file.device = number();
        file.inode = number();
        file.size = number();
        file.changedNs = static_cast<std::int64_t>(number());
        file.modifiedNs = static_cast<std::int64_t>(number());
        return file;
    }
    MessageFolderIdentity identity() {
        MessageFolderIdentity identity;
        identity.folder = file();
        identity.metadata = file();
        return identity;
    }

    // `root` is shared by every record decoded from one file, so each record holds a pointer to
    // one path and no copy of it.
    MessagePtr record(const std::shared_ptr<const fs::path>& root) {
        EmailMessage message;
        message.id = id();
        message.folder = text();
        message.receivedAt.secondsSinceReference = real();
        message.envelopeFrom = text();
        message.recipients = texts();
        message.subject = text();
        message.bodyPreview = optionalText();
        message.rawDataRelativePath = text();
        if (flag())
            message.size = static_cast<std::int64_t>(number());
        // Each attachment is filled in place, in the order `Writer::record` wrote them.
        message.attachments.resize(count());
        for (EmailAttachment& each : message.attachments)
            each = attachment();
        const std::size_t headerCount = count();
        // The count comes from the file: room is reserved only up to a size real mail has.
        message.headers.reserve(std::min<std::size_t>(headerCount, 256));
        for (std::size_t headers = headerCount; headers > 0; --headers) {
            std::string name = text();
            message.headers.emplace(std::move(name), text());
        }
        message.isRead = flag();
        message.originalFolder = optionalText();
        // An empty tag list is left unset on the message.
        if (std::vector<std::string> tags = texts(); !tags.empty())
            message.setTags(std::move(tags));
        // Most snippets are the preview: a view spares copying what the record will not keep.
        const std::string_view snippet = textView();
        const std::uint64_t textsKey = number();
        // `LightRecord::make` copies the snippet only when it differs from the preview, so the
        // view into the mapping is not kept past this call.
        return LightRecord::make(std::move(message), snippet, root, textsKey);
    }

private:
    // Hands out the next `size` bytes and advances past them; every read goes through here, so no
    // read runs past the end of the view.
    const char* take(std::size_t size) {
        if (size > bytes_.size())
            throw Unusable("cut short");
        const char* taken = bytes_.data();
        bytes_.remove_prefix(size);
        return taken;
    }

    std::string_view bytes_;
};

/// The whole file, mapped read-only; unmapped when it goes.
class MappedFile {
public:
    explicit MappedFile(const fs::path& path) {
        // With `O_NOFOLLOW`, a symbolic link at the snapshot's name is refused instead of
        // followed.
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (fd.get() < 0) {
            // A missing file leaves `problem_` empty, which is how `read` tells "missing" apart
            // from "unusable".
            if (errno != ENOENT)
                problem_ = std::error_code(errno, std::generic_category()).message();
            return;
        }
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            problem_ = "not a readable file";
            return;
        }
        size_ = static_cast<std::size_t>(info.st_size);
        // A zero-length mapping cannot be made, so an empty file is reported before mmap is tried.
        if (size_ == 0) {
            problem_ = "empty";
            return;
        }
        // The mapping stays valid after `fd` closes at the end of the constructor; `MAP_POPULATE`
        // asks for the pages to be read in at once, since every byte is about to be checksummed.
        void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
        if (mapped == MAP_FAILED) {
            problem_ = std::error_code(errno, std::generic_category()).message();
            // Resetting the size keeps `bytes()` an empty view when mapping failed.
            size_ = 0;
            return;
        }
        data_ = static_cast<const char*>(mapped);
    }
    ~MappedFile() {
        if (data_)
            ::munmap(const_cast<char*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return {data_, size_}; }
    bool mapped() const { return data_ != nullptr; }
    const std::string& problem() const { return problem_; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::string problem_;
};

} // namespace

// Encodes everything in memory first, then writes the temporary file, then renames it over the old
// one; every early return or throw removes the temporary and leaves the old file as it was.
bool IndexSnapshot::write(const fs::path& root, const std::vector<MessagePtr>& records,
                          const std::vector<std::optional<MessageFolderIdentity>>& identities,
                          const std::function<bool()>& keepGoing) {
    struct stat rootInfo {};
    if (::stat(root.c_str(), &rootInfo) != 0)
        throw fs::filesystem_error("cannot write the index snapshot", root,
                                   std::error_code(errno, std::generic_category()));
    // Only what the store can prove is worth keeping: anything else would be read again anyway.
    std::vector<std::size_t> proven;
    proven.reserve(records.size());
    // Only indices present in both vectors are considered; a record with no identity is left out.
    for (std::size_t i = 0; i < records.size() && i < identities.size(); ++i)
        if (identities[i])
            proven.push_back(i);
    Writer payload;
    payload.number(static_cast<std::uint64_t>(rootInfo.st_dev));
    payload.number(static_cast<std::uint64_t>(rootInfo.st_ino));
    payload.number(proven.size());
    // The table of record offsets is reserved here as zeros and filled in as each record lands.
    // For example, with 3 records the table takes 24 bytes right after the 24 bytes of root
    // device, inode and count.
    const std::size_t offsetsAt = payload.bytes.size();
    payload.bytes.resize(offsetsAt + 8 * proven.size());
    for (std::size_t j = 0; j < proven.size(); ++j) {
        // `keepGoing` is asked at record 0 and then every 4096 records, so a stop request is seen
        // without calling it per record.
        if (keepGoing && j % 4096 == 0 && !keepGoing())
            return false;
        // Room for all, judged from the first records, so the text is not copied as it grows.
        if (j == 1024)
            payload.bytes.reserve(payload.bytes.size() / j * proven.size() * 9 / 8);
        // Offsets are counted from the start of the payload, which is how `read` slices records.
        const std::uint64_t offset = payload.bytes.size();
        std::memcpy(payload.bytes.data() + offsetsAt + 8 * j, &offset, 8);
        const MessagePtr& record = records[proven[j]];
        // A record without a snippet is written with an empty one.
        payload.record(*record, LightRecord::snippet(record).value_or(std::string()),
                       LightRecord::textsKey(record));
        // The identity follows its own record, inside the slice that `read` gives that record.
        payload.identity(*identities[proven[j]]);
    }
    // 8 magic bytes and three numbers make exactly `headerSize` bytes.
    Writer header;
    header.bytes.append(magic, sizeof magic);
    header.number(formatVersion);
    header.number(payload.bytes.size());
    header.number(checksumOf(payload.bytes));

    // One fixed temporary name: a write cut short by a crash leaves one file that the next write
    // replaces, however often it happens.
    const fs::path temporary = root / temporaryName;
    // `O_TRUNC` clears whatever an interrupted earlier write left under the temporary name.
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd.get() < 0)
        throw fs::filesystem_error("cannot write the index snapshot", temporary,
                                   std::error_code(errno, std::generic_category()));
    // The header and then the payload are written in order, in chunks of at most 8 MiB, so
    // `keepGoing` is asked between chunks.
    for (std::string_view part : {std::string_view(header.bytes), std::string_view(payload.bytes)})
        for (std::string_view rest = part; !rest.empty();) {
            if (keepGoing && !keepGoing()) {
                ::unlink(temporary.c_str());
                return false;
            }
            const ssize_t written =
                ::write(fd.get(), rest.data(), std::min<std::size_t>(rest.size(), std::size_t{8} << 20));
            // A write interrupted by a signal before writing anything is simply retried.
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                // A write that returns zero bytes carries no errno, so it is reported as lack of
                // space.
                const std::error_code error(written < 0 ? errno : ENOSPC, std::generic_category());
                ::unlink(temporary.c_str());
                throw fs::filesystem_error("cannot write the index snapshot", temporary, error);
            }
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
    // The file is closed before the rename, so the replaced name never points at a file still open
    // for writing.
    fd.close();
    // This is the last chance to stop; after the rename the new snapshot is in place.
    if (keepGoing && !keepGoing()) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Within one directory, rename replaces the old file in a single step, so a reader sees either
    // the old file whole or the new file whole.
    if (::rename(temporary.c_str(), (root / fileName).c_str()) != 0) {
        const std::error_code error(errno, std::generic_category());
        ::unlink(temporary.c_str());
        throw fs::filesystem_error("cannot write the index snapshot", root / fileName, error);
    }
    return true;
}

std::optional<IndexSnapshot::Contents> IndexSnapshot::read(const std::shared_ptr<const fs::path>& sharedRoot,
                                                           std::string& problem) {
    problem.clear();
    // The mapping lives only until this function returns; decoded records copy what they keep.
    const MappedFile file(*sharedRoot / fileName);
    if (!file.mapped()) {
        problem = file.problem();
        return std::nullopt;
    }
    try {
        // A file shorter than 8 bytes yields a shorter view here and fails this comparison.
        if (file.bytes().substr(0, sizeof magic) != std::string_view(magic, sizeof magic))
            throw Unusable("not an index snapshot");
        Reader fields(file.bytes().substr(sizeof magic));
        // Reading version, length and checksum throws "cut short" for a file under 32 bytes, so
        // the subtraction below cannot wrap.
        if (fields.number() != formatVersion)
            throw Unusable("of another version");
        const std::uint64_t payloadSize = fields.number();
        const std::uint64_t checksum = fields.number();
        if (payloadSize != file.bytes().size() - headerSize)
            throw Unusable("cut short or overlong");
        const std::string_view payloadBytes = file.bytes().substr(headerSize);
        if (checksumOf(payloadBytes) != checksum)
            throw Unusable("damaged (checksum)");
        Reader payload(payloadBytes);
        // A snapshot copied from another store (a sibling copy of this one among them) describes
        // files of that store, whatever their names.
        struct stat rootInfo {};
        // A root that cannot be examined cannot be matched, so the whole snapshot is refused.
        if (::stat(sharedRoot->c_str(), &rootInfo) != 0)
            throw Unusable("beside a root that cannot be examined");
        const std::uint64_t rootDevice = payload.number();
        const std::uint64_t rootInode = payload.number();
        if (rootDevice != static_cast<std::uint64_t>(rootInfo.st_dev) ||
            rootInode != static_cast<std::uint64_t>(rootInfo.st_ino))
            throw Unusable("of another store root");
        Contents contents;
        // The record count is bounded by the payload's size divided by 8, as each offset takes 8
        // bytes.
        const std::size_t count = payload.count();
        std::vector<std::uint64_t> offsets(count);
        for (std::uint64_t& offset : offsets) {
            offset = payload.number();
            // Each offset must fall inside the payload; that offsets rise from one record to the
            // next is checked per record below.
            if (offset >= payloadBytes.size())
                throw Unusable("damaged record offset");
        }
        // Decoding makes every record and its texts anew: spread over a few threads.
        contents.records.resize(count);
        contents.identities.resize(count);
        std::atomic<bool> damaged{false};
        // Each task fills only its own slot; every exception is caught inside the task, and only
        // the atomic flag reports it back.
        ParallelWork::forEach(count, [&](std::size_t i) {
            try {
                // A record's slice runs to the next record's offset, or to the end of the payload
                // for the last one; any bytes after its identity are ignored.
                const std::uint64_t end = i + 1 < count ? offsets[i + 1] : payloadBytes.size();
                if (end < offsets[i])
                    throw Unusable("damaged record offset");
                Reader record(payloadBytes.substr(offsets[i], end - offsets[i]));
                contents.records[i] = record.record(sharedRoot);
                contents.identities[i] = record.identity();
            } catch (const std::exception&) {
                damaged = true;
            }
        });
        // One damaged record makes the whole snapshot unusable, and no partial contents are
        // returned.
        if (damaged)
            throw Unusable("damaged record");
        return contents;
    } catch (const std::exception& error) {
        // Every failure, including errors from `stat`, decoding or allocation, is turned into the
        // `problem` text, so `read` never throws.
        problem = error.what();
        return std::nullopt;
    }
}

} // namespace postlark
