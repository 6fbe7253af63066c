// QuotedPrintableBodies.cpp - one pass over a raw source that decodes only quoted-printable bodies.
#include "model/QuotedPrintableBodies.hpp"

#include "model/HeaderDecoding.hpp"
#include "model/MIMEHeaderValue.hpp"
#include "text/CaseFolding.hpp"
#include "text/UnicodeSets.hpp"

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace postlark {

namespace {

bool isBlank(char32_t c) {
    return c == ' ' || c == '\t';
}

/// `text` without the spaces and tabs (RFC 5322 blanks) at either end.
std::string_view trimmedBlanks(std::string_view text) {
    return UnicodeSets::trimmed(text, &isBlank);
}

/// One line of the source: `content` without its line break (LF or CR LF), `end` past the break.
struct Line {
    std::size_t begin = 0;
    std::string_view content;
    std::size_t end = 0;
};

Line lineAt(std::string_view source, std::size_t pos) {
    const std::size_t lf = source.find('\n', pos);
    std::size_t contentEnd = lf == std::string_view::npos ? source.size() : lf;
    const std::size_t end = lf == std::string_view::npos ? source.size() : lf + 1;
    if (contentEnd > pos && source[contentEnd - 1] == '\r')
        --contentEnd;
    return {pos, source.substr(pos, contentEnd - pos), end};
}

struct TransparentHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

/// The two fields of an entity's header block that decide how its body is shown.
struct EntityFields {
    std::optional<std::string> contentType;
    std::optional<std::string> transferEncoding;
};

class Scanner {
public:
    explicit Scanner(std::string_view source) : source_(source) { out_.reserve(source.size()); }

    std::string run() {
        std::size_t pos = 0;
        while (pos < source_.size())
            pos = mode_ == Mode::headers ? readHeaders(pos) : readBody(pos);
        return std::move(out_);
    }

private:
    enum class Mode { headers, body, quotedPrintableBody };

    /// A delimiter line of an open multipart: its depth in `open_` and whether it closes it.
    struct Delimiter {
        std::size_t depth = 0;
        bool closes = false;
    };

    struct OpenMultipart {
        std::string boundary;
        /// The depth the same boundary had further out, restored when this one closes.
        std::optional<std::size_t> shadowed;
    };

    /// "--" + boundary, optionally "--", optionally blanks (RFC 2046); the exact boundary is tried
    /// first, so a boundary that itself ends in "--" is still found.
    std::optional<Delimiter> delimiter(std::string_view content) const {
        if (open_.empty() || content.size() < 2 || content[0] != '-' || content[1] != '-')
            return std::nullopt;
        std::string_view rest = trimmedBlanks(content.substr(2));
        if (auto found = depths_.find(rest); found != depths_.end())
            return Delimiter{found->second, false};
        if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "--") {
            if (auto found = depths_.find(rest.substr(0, rest.size() - 2)); found != depths_.end())
                return Delimiter{found->second, true};
        }
        return std::nullopt;
    }

    void push(std::string boundary) {
        std::optional<std::size_t> shadowed;
        if (auto found = depths_.find(boundary); found != depths_.end())
            shadowed = found->second;
        depths_[boundary] = open_.size();
        open_.push_back({std::move(boundary), shadowed});
    }

    void popTo(std::size_t depth) {
        while (open_.size() > depth) {
            OpenMultipart& last = open_.back();
            if (last.shadowed)
                depths_[last.boundary] = *last.shadowed;
            else
                depths_.erase(last.boundary);
            open_.pop_back();
        }
    }

    /// Copies an entity's header block and decides what its body is.
    std::size_t readHeaders(std::size_t pos) {
        EntityFields fields;
        std::optional<std::string>* current = nullptr;
        while (pos < source_.size()) {
            const Line line = lineAt(source_, pos);
            if (delimiter(line.content)) {
                // A part without the empty line: it has no body, and the boundary is read as one.
                mode_ = Mode::body;
                return pos;
            }
            out_.append(source_.substr(line.begin, line.end - line.begin));
            pos = line.end;
            if (line.content.empty()) {
                mode_ = bodyMode(fields);
                return pos;
            }
            if (isBlank(line.content.front())) {
                if (current)
                    **current += line.content;
                continue;
            }
            current = nullptr;
            const std::size_t colon = line.content.find(':');
            if (colon == std::string_view::npos)
                continue;
            const std::string_view name = trimmedBlanks(line.content.substr(0, colon));
            std::optional<std::string>* field = nullptr;
            if (CaseFolding::equalIgnoringASCIICase(name, "Content-Type"))
                field = &fields.contentType;
            else if (CaseFolding::equalIgnoringASCIICase(name, "Content-Transfer-Encoding"))
                field = &fields.transferEncoding;
            // The first field of a name counts, as when the message is parsed.
            if (field && !*field) {
                *field = std::string(line.content.substr(colon + 1));
                current = field;
            }
        }
        return pos;
    }

    Mode bodyMode(const EntityFields& fields) {
        const std::string_view encoding =
            fields.transferEncoding ? trimmedBlanks(*fields.transferEncoding) : std::string_view();
        const std::optional<MIMEHeaderValue> type =
            fields.contentType ? MIMEHeaderValue::parseContentType(*fields.contentType) : std::nullopt;
        if (type && CaseFolding::equalIgnoringASCIICase(type->type, "multipart") &&
            open_.size() < QuotedPrintableBodies::maximumDepth) {
            for (const auto& [name, value] : type->parameters) {
                if (CaseFolding::equalIgnoringASCIICase(name, "boundary") && !value.empty()) {
                    push(value);
                    return Mode::body; // the preamble, shown as received
                }
            }
        }
        // An attached message is an entity of its own, unless it was itself encoded.
        const bool identity = encoding.empty() || CaseFolding::equalIgnoringASCIICase(encoding, "7bit") ||
                              CaseFolding::equalIgnoringASCIICase(encoding, "8bit") ||
                              CaseFolding::equalIgnoringASCIICase(encoding, "binary");
        if (type && CaseFolding::equalIgnoringASCIICase(type->type, "message") &&
            CaseFolding::equalIgnoringASCIICase(type->subtype, "rfc822") && identity)
            return Mode::headers;
        return CaseFolding::equalIgnoringASCIICase(encoding, "quoted-printable") ? Mode::quotedPrintableBody
                                                                                 : Mode::body;
    }

    /// Copies or decodes a body up to the next delimiter line of an open multipart, and that line.
    std::size_t readBody(std::size_t pos) {
        const std::size_t start = pos;
        std::optional<Delimiter> found;
        Line line;
        while (pos < source_.size()) {
            line = lineAt(source_, pos);
            if ((found = delimiter(line.content)))
                break;
            pos = line.end;
        }
        // The line break before a delimiter line is part of the delimiter.
        std::size_t bodyEnd = pos;
        if (found && bodyEnd > start && source_[bodyEnd - 1] == '\n') {
            --bodyEnd;
            if (bodyEnd > start && source_[bodyEnd - 1] == '\r')
                --bodyEnd;
        }
        const std::string_view body = source_.substr(start, bodyEnd - start);
        if (mode_ == Mode::quotedPrintableBody)
            out_.append(decodeQuotedPrintable(body));
        else
            out_.append(body);
        out_.append(source_.substr(bodyEnd, pos - bodyEnd));
        if (!found)
            return pos;
        out_.append(source_.substr(line.begin, line.end - line.begin));
        if (found->closes) {
            popTo(found->depth);
            mode_ = Mode::body; // the epilogue, shown as received
        } else {
            popTo(found->depth + 1);
            mode_ = Mode::headers;
        }
        return line.end;
    }

    std::string_view source_;
    std::string out_;
    Mode mode_ = Mode::headers;
    std::vector<OpenMultipart> open_;
    std::unordered_map<std::string, std::size_t, TransparentHash, std::equal_to<>> depths_;
};

} // namespace

std::string QuotedPrintableBodies::decode(std::string_view source) {
    return Scanner(source).run();
}

} // namespace postlark
