// MessageTags.cpp - what a tag may look like, when two tags are the same, and their order.
#include "model/MessageTags.hpp"

#include "text/CaseFolding.hpp"
#include "text/Graphemes.hpp"
#include "text/UTF8.hpp"

#include <unicode/normalizer2.h>

#include <algorithm>
#include <unordered_set>

namespace postlark {

namespace {

// A cluster passes only when it is a single byte listed in allowedCharacters, so any multi-byte
// grapheme (an accented letter, an emoji, a letter with a combining mark) fails on size alone and
// is treated like a separator.
bool isAllowedCluster(std::string_view cluster) {
    return cluster.size() == 1 && MessageTags::allowedCharacters.find(cluster[0]) != std::string_view::npos;
}

// Pure ASCII text is already in composed form, so composed can return it without going through
// ICU.
bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Text order is by the scalar values of the canonically composed form; for UTF-8 that is byte order
// of the NFC text.
std::string composed(std::string_view text) {
    if (isASCII(text))
        return std::string(text);
    // If ICU cannot supply the NFC normalizer or fails to normalize, the input only goes through
    // repairUTF8, and the sort compares that uncomposed text.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return repairUTF8(text);
    icu::UnicodeString normalized = nfc->normalize(UTF8::toUnicodeString(text), status);
    if (U_FAILURE(status))
        return repairUTF8(text);
    return UTF8::fromUnicodeString(normalized);
}

} // namespace

// Each run of rejected clusters between two kept characters becomes one space, and runs at either
// end leave nothing, because the space is written only before the next kept character. For
// example, "  foo//bar!" gives "foo bar".
std::optional<std::string> MessageTags::normalizeTag(std::string_view tag) {
    std::string result;
    bool separatorPending = false;
    Graphemes::forEach(tag, [&](std::string_view cluster) {
        if (!isAllowedCluster(cluster)) {
            // Only a gap after something already kept needs a separator, so leading rejected
            // clusters never produce a space.
            separatorPending = !result.empty();
            return true;
        }
        if (separatorPending)
            result.push_back(' ');
        result.push_back(cluster[0]);
        separatorPending = false;
        // Past maxLength + 1 nothing more can survive the cut, so stop reading.
        return result.size() <= maxLength;
    });
    // The loop can end one or two bytes past maxLength (a pending space plus a character). After
    // the cut, a trailing space is dropped, so 99 kept characters, a gap and more text give 99
    // characters, not 100.
    if (result.size() > maxLength) {
        result.resize(maxLength);
        while (!result.empty() && result.back() == ' ')
            result.pop_back();
    }
    // This happens for an empty tag or one with no allowed characters, such as "!!!".
    if (result.empty())
        return std::nullopt;
    return result;
}

// Duplicates are found by key of the normalized form, so of "Foo" and "foo" only the earlier one
// survives, since the later insert fails. Tags that normalize to nothing are dropped before the
// check.
std::vector<std::string> MessageTags::normalizeTags(const std::vector<std::string>& tags) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const std::string& tag : tags) {
        std::optional<std::string> normalized = normalizeTag(tag);
        if (!normalized)
            continue;
        if (seen.insert(key(*normalized)).second)
            result.push_back(std::move(*normalized));
    }
    sortTags(result);
    return result;
}

std::string MessageTags::key(std::string_view tag) {
    return CaseFolding::lowercased(tag);
}

// Both keys are built once per tag rather than on each comparison. For example, "b", "A", "a"
// sorts to "A", "a", "b": "A" and "a" share the lower key "a", and the exact key "A" (0x41) is
// less than "a" (0x61). stable_sort keeps input order when both keys are equal.
void MessageTags::sortTags(std::vector<std::string>& tags) {
    struct Keyed {
        std::string lowerKey;
        std::string exactKey;
        std::string tag;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(tags.size());
    for (std::string& tag : tags) {
        std::string exact = composed(tag);
        std::string lower = composed(CaseFolding::lowercased(tag));
        keyed.push_back({std::move(lower), std::move(exact), std::move(tag)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.lowerKey != b.lowerKey)
            return a.lowerKey < b.lowerKey;
        return a.exactKey < b.exactKey;
    });
    // `keyed` has one entry per tag in the same order, and its tags were moved out of `tags`, so
    // each slot is refilled from the sorted entry.
    for (std::size_t i = 0; i < tags.size(); ++i)
        tags[i] = std::move(keyed[i].tag);
}

} // namespace postlark
