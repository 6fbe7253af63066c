// InlineImages.cpp - rewriting cid: references in message HTML (inline images as data URIs).
#include "model/InlineImages.hpp"

#include "text/Base64.hpp"
#include "text/CaseFolding.hpp"
#include "text/PercentEncoding.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <fstream>
#include <unordered_map>

namespace postlark {

namespace {

// A half-open byte span of html covering "cid:" and the content ID after it.
struct Reference {
    std::size_t begin = 0; // the "c" of "cid:"
    std::size_t end = 0;   // one past the content ID
};

bool isCIDPrefix(std::string_view html, std::size_t at) {
    // Checked first so that html[at + 3] is in range; "CID:" matches as well as "cid:", but the
    // colon must be exact.
    if (at + 4 > html.size())
        return false;
    return CaseFolding::equalIgnoringASCIICase(html.substr(at, 3), "cid") && html[at + 3] == ':';
}

// These close an attribute value or a CSS url(...), so the content ID stops before them.
bool endsContentID(char32_t c) {
    return c == '"' || c == '\'' || c == ')' || c == '>' || UnicodeSets::isRegexSpace(c);
}

/// Every reference, left to right, as a scan that never looks back.
std::vector<Reference> findReferences(std::string_view html) {
    std::vector<Reference> references;
    std::size_t position = 0;
    while (position < html.size()) {
        if (!isCIDPrefix(html, position)) {
            ++position;
            continue;
        }
        // The content ID starts just after the colon.
        std::size_t end = position + 4;
        while (end < html.size()) {
            std::size_t next = end;
            // Whole UTF-8 characters are decoded so a multibyte ID is never cut; end moves to next
            // only when the character does not end the ID.
            if (endsContentID(UTF8::decode(html, next)))
                break;
            end = next;
        }
        if (end == position + 4) {
            // e.g. src="cid:" stops at the quote with end still at position + 4.
            ++position; // "cid:" with nothing after it is no reference
            continue;
        }
        references.push_back({position, end});
        // Scanning resumes after the ID, so no part of a found reference is scanned again.
        position = end;
    }
    return references;
}

/// Percent escapes undone; nothing for an invalid escape or a result that is not UTF-8.
std::optional<std::string> percentDecodedUTF8(std::string_view text) {
    // With fail, an invalid escape gives nothing, and the caller then uses the text as written.
    std::optional<std::string> decoded = PercentEncoding::decoded(text, PercentEncoding::InvalidEscape::fail);
    if (!decoded || !UTF8::isValid(*decoded))
        return std::nullopt;
    return decoded;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string bytes;
    char chunk[64 * 1024];
    // A short last read sets failbit but still has gcount above zero, so the final chunk is
    // appended before the loop ends.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0)
        bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
    // bad tells a read error apart from reaching the end of the file.
    if (file.bad())
        return std::nullopt;
    return bytes;
}

} // namespace

std::string replaceCIDReferences(std::string_view html, const CIDResolver& resolver) {
    const std::vector<Reference> references = findReferences(html);
    // Nothing to replace, or no resolver to ask: the text is copied unchanged.
    if (references.empty() || !resolver)
        return std::string(html);
    // Resolve from the last reference to the first, as a caller's resolver may observe.
    std::vector<std::optional<std::string>> replacements(references.size());
    // Counts down from size - 1 to 0; the test before the decrement stops at zero without unsigned
    // wrap-around.
    for (std::size_t i = references.size(); i-- > 0;) {
        const std::string raw(
            html.substr(references[i].begin + 4, references[i].end - references[i].begin - 4));
        // Equals raw when there is nothing to decode or the decoding fails.
        const std::string decoded = percentDecodedUTF8(raw).value_or(raw);
        auto fromRaw = resolver(raw);
        auto fromDecoded = resolver(decoded);
        // Both forms are asked even when the raw one already answered; the raw answer wins.
        replacements[i] = fromRaw ? std::move(fromRaw) : std::move(fromDecoded);
    }
    std::string result;
    result.reserve(html.size());
    std::size_t copied = 0;
    // copied marks how much input is already in result; a skipped reference is copied as written
    // with the next gap. E.g. "a cid:x b" with span [2,7) and replacement "D" gives "a D b".
    for (std::size_t i = 0; i < references.size(); ++i) {
        if (!replacements[i])
            continue;
        result.append(html.substr(copied, references[i].begin - copied));
        result += *replacements[i];
        copied = references[i].end;
    }
    result.append(html.substr(copied));
    return result;
}

std::string inlineCIDImages(std::string_view html, const std::vector<EmailAttachment>& attachments,
                            const std::filesystem::path& storeRoot) {
    return inlineCIDImages(html, attachments, [&](const EmailAttachment& attachment) {
        // Appended as text, as stored paths are relative to the root.
        return readFile(std::filesystem::path(storeRoot.native() + "/" + attachment.storage.relativePath));
    });
}

std::string inlineCIDImages(std::string_view html, const std::vector<EmailAttachment>& attachments,
                            const AttachmentReader& read) {
    std::unordered_map<std::string, const EmailAttachment*> byContentID;
    // Attachments without a content ID, or with an empty one, can never match a reference and are
    // left out.
    for (const EmailAttachment& attachment : attachments) {
        if (!attachment.contentID || attachment.contentID->empty())
            continue;
        // Two attachments with one content ID: the first keeps it.
        byContentID.emplace(*attachment.contentID, &attachment);
    }
    // No attachment can match, so the html is not scanned.
    if (byContentID.empty())
        return std::string(html);

    // The resolver may be asked the same ID more than once (raw and decoded forms, repeated
    // references); the memo turns later asks into lookups.
    std::unordered_map<std::string, std::string> memo;
    return replaceCIDReferences(html, [&](const std::string& contentID) -> std::optional<std::string> {
        if (auto known = memo.find(contentID); known != memo.end())
            return known->second;
        const auto found = byContentID.find(contentID);
        if (found == byContentID.end())
            return std::nullopt;
        const auto bytes = read(*found->second);
        if (!bytes)
            return std::nullopt;
        // The stored MIME type goes into the URI as it is.
        std::string uri = "data:" + found->second->mimeType + ";base64," + encodeBase64(*bytes);
        // Returns a copy of the stored URI.
        return memo.emplace(contentID, std::move(uri)).first->second;
    });
}

} // namespace postlark
