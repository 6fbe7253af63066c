// MIMEPart.cpp - the part tree from GMime, copied out into plain values.
#include "model/MIMEPart.hpp"

#include "model/EmailParser.hpp"
#include "text/CaseFolding.hpp"

#include <gmime/gmime.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#define POSTLARK_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POSTLARK_HAS_LSAN 1
#endif
#endif
#ifndef POSTLARK_HAS_LSAN
#define POSTLARK_HAS_LSAN 0
#endif
#if POSTLARK_HAS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace postlark {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

void initializeGMime() {
    static std::once_flag once;
    std::call_once(once, [] {
#if POSTLARK_HAS_LSAN
        // GMime drops, without freeing, the registry entries that the registrations below replace:
        // a few bytes once per process, not a leak that grows.
        __lsan_disable();
#endif
        g_mime_init();
        // An enclosed message is a leaf whose body we keep as written, so GMime must not parse it
        // into a message of its own: register the message types as plain parts.
        for (const char* subtype : {"*", "rfc822", "rfc2822", "news", "global"})
            g_mime_object_register_type("message", subtype, GMIME_TYPE_PART);
#if POSTLARK_HAS_LSAN
        __lsan_enable();
#endif
    });
}

/// A byte array over the caller's bytes, for a memory stream that reads them in place. It never
/// owns or frees them; GMime only reads a parser's stream, so the array is never grown.
class BorrowedByteArray {
public:
    explicit BorrowedByteArray(std::string_view bytes)
        : array_(g_byte_array_new_take(reinterpret_cast<guint8*>(const_cast<char*>(bytes.data())),
                                       bytes.size())) {}
    ~BorrowedByteArray() { g_byte_array_free(array_, FALSE); } // frees the array, not the bytes
    BorrowedByteArray(const BorrowedByteArray&) = delete;
    BorrowedByteArray& operator=(const BorrowedByteArray&) = delete;
    GByteArray* get() const { return array_; }

private:
    GByteArray* array_;
};

struct OffsetField {
    gint64 offset;
    MIMEPart::Field field;
};

void collectFields(GMimeObject* object, std::vector<OffsetField>& out) {
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    if (list == nullptr)
        return;
    int count = g_mime_header_list_get_count(list);
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
        const char* name = g_mime_header_get_name(header);
        const char* raw = g_mime_header_get_raw_value(header);
        out.push_back({g_mime_header_get_offset(header),
                       {name ? std::string(name) : std::string(), MIMEPart::unfold(raw ? raw : "")}});
    }
}

/// The fields in file order; `collected` holds runs that are each in file order already, so merging
/// the runs is enough (linear for the usual one or two runs).
std::vector<MIMEPart::Field> fieldsInFileOrder(std::vector<OffsetField> collected, std::size_t firstRunEnd) {
    auto byOffset = [](const OffsetField& a, const OffsetField& b) { return a.offset < b.offset; };
    auto middle = collected.begin() + static_cast<std::ptrdiff_t>(std::min(firstRunEnd, collected.size()));
    std::inplace_merge(collected.begin(), middle, collected.end(), byOffset);
    std::vector<MIMEPart::Field> fields;
    fields.reserve(collected.size());
    for (auto& entry : collected)
        fields.push_back(std::move(entry.field));
    return fields;
}

std::string readBody(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr)
        return {};
    GMimeStream* stream = g_mime_data_wrapper_get_stream(content);
    if (stream == nullptr)
        return {};
    std::string body;
    gint64 length = g_mime_stream_length(stream);
    if (length > 0)
        body.reserve(static_cast<std::size_t>(length));
    g_mime_stream_reset(stream);
    char buffer[65536];
    for (;;) {
        ssize_t n = g_mime_stream_read(stream, buffer, sizeof buffer);
        if (n <= 0)
            break;
        body.append(buffer, static_cast<std::size_t>(n));
    }
    return body;
}

MIMEPart convert(GMimeObject* object, std::vector<MIMEPart::Field> fields) {
    MIMEPart part;
    part.fields = std::move(fields);
    if (GMIME_IS_MULTIPART(object)) {
        part.isMultipart = true;
        auto* multipart = GMIME_MULTIPART(object);
        int count = g_mime_multipart_get_count(multipart);
        part.children.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            GMimeObject* child = g_mime_multipart_get_part(multipart, i);
            std::vector<OffsetField> collected;
            collectFields(child, collected);
            std::size_t count = collected.size();
            part.children.push_back(convert(child, fieldsInFileOrder(std::move(collected), count)));
        }
    } else if (GMIME_IS_PART(object)) {
        part.body = readBody(GMIME_PART(object));
    }
    return part;
}

} // namespace

MIMEPart MIMEPart::parse(std::string_view raw) {
    // GMime's process-wide state (charset tables, the type registry, default options) is written
    // once, by the initialisation, and only read afterwards; GMime's charset and utility functions
    // are thread-safe and each parse builds its own stream, parser and message, sharing no
    // GObject with another thread. So parses run side by side: one huge message must not hold
    // back capture on every other connection.
    initializeGMime();

    // The memory stream reads the bytes in place (a megabyte body is not copied first) and parts
    // refer into them, so the bytes and their array are declared before the message: they outlive
    // every object built over them.
    std::string headerless;
    std::optional<BorrowedByteArray> bytes;
    auto construct = [&bytes](std::string_view text) {
        bytes.emplace(text);
        GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(bytes->get()));
        g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.get()), FALSE);
        GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
        g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
        return GObjectPtr<GMimeMessage>(g_mime_parser_construct_message(parser.get(), nullptr));
    };
    GObjectPtr<GMimeMessage> message = construct(raw);
    if (!message) {
        // GMime refuses text whose first line is not a header field ("hi" sent as the whole
        // message), and an empty message. Such a message has an empty header block and is all
        // body; capturing it beats answering the client with a failure.
        headerless.reserve(raw.size() + 2);
        headerless.append("\r\n").append(raw);
        message = construct(headerless);
    }
    if (!message)
        throw MIMEParseError("the message structure could not be parsed");

    // GMime files the top-level Content-* fields under the root part and the rest under the
    // message; their offsets restore the order in which they were written.
    GMimeObject* root = g_mime_message_get_mime_part(message.get());
    std::vector<OffsetField> collected;
    collectFields(GMIME_OBJECT(message.get()), collected);
    std::size_t messageFieldCount = collected.size();
    if (root != nullptr)
        collectFields(root, collected);
    std::vector<Field> fields = fieldsInFileOrder(std::move(collected), messageFieldCount);
    if (root == nullptr) {
        MIMEPart part;
        part.fields = std::move(fields);
        return part;
    }
    return convert(root, std::move(fields));
}

const std::string* MIMEPart::firstField(std::string_view name) const {
    for (const auto& field : fields)
        if (CaseFolding::equalIgnoringASCIICase(field.name, name))
            return &field.value;
    return nullptr;
}

const std::string* MIMEPart::lastField(std::string_view name) const {
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
        if (CaseFolding::equalIgnoringASCIICase(it->name, name))
            return &it->value;
    return nullptr;
}

std::string MIMEPart::unfold(std::string_view rawValue) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::string out;
    out.reserve(rawValue.size());
    const std::size_t n = rawValue.size();
    std::size_t i = 0;
    while (i < n) {
        char c = rawValue[i];
        if (c != '\r' && c != '\n') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (c == '\r' && i + 1 < n && rawValue[i + 1] == '\n')
            ++i;
        ++i;
        std::size_t blanks = i;
        while (i < n && isBlank(rawValue[i]))
            ++i;
        if (i > blanks)
            out.push_back(' ');
    }
    std::size_t begin = 0;
    while (begin < out.size() && isBlank(out[begin]))
        ++begin;
    std::size_t end = out.size();
    while (end > begin && isBlank(out[end - 1]))
        --end;
    return out.substr(begin, end - begin);
}

} // namespace postlark
