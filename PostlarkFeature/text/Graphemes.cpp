// Graphemes.cpp - extended grapheme clusters (user-perceived characters) of UTF-8 text.
#include "text/Graphemes.hpp"

#include "text/UTF8.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <memory>

namespace postlark {

namespace {

using IteratorPtr = std::unique_ptr<icu::BreakIterator>;

// Creating a character BreakIterator is costly, so each thread keeps one. It is lent out for
// the length of a walk, so a walk started from inside a visitor gets its own.
thread_local IteratorPtr cachedIterator;

IteratorPtr borrowIterator() {
    if (cachedIterator)
        return std::move(cachedIterator);
    UErrorCode status = U_ZERO_ERROR;
    IteratorPtr iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        iterator.reset();
    return iterator;
}

void returnIterator(IteratorPtr iterator) {
    if (!cachedIterator)
        cachedIterator = std::move(iterator);
}

// Calls `boundary` with the end offset of each cluster until it returns false.
template <typename Visit> void walk(std::string_view text, Visit&& boundary) {
    if (text.empty())
        return;
    IteratorPtr iterator = borrowIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
    if (iterator && U_SUCCESS(status))
        iterator->setText(&ut, status);
    if (!iterator || U_FAILURE(status)) {
        // Without ICU's rules, code points are the best approximation of characters.
        std::size_t pos = 0;
        while (pos < text.size()) {
            UTF8::decode(text, pos);
            if (!boundary(pos))
                break;
        }
    } else {
        iterator->first();
        for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
            if (!boundary(static_cast<std::size_t>(end)))
                break;
        }
    }
    utext_close(&ut);
    if (iterator)
        returnIterator(std::move(iterator));
}

} // namespace

std::size_t Graphemes::count(std::string_view text) {
    std::size_t clusters = 0;
    walk(text, [&](std::size_t) {
        ++clusters;
        return true;
    });
    return clusters;
}

std::string_view Graphemes::prefix(std::string_view text, std::size_t limit) {
    if (limit == 0)
        return text.substr(0, 0);
    std::size_t clusters = 0;
    std::size_t cut = text.size();
    walk(text, [&](std::size_t end) {
        if (++clusters < limit)
            return true;
        cut = end;
        return false;
    });
    return text.substr(0, cut);
}

bool Graphemes::countExceeds(std::string_view text, std::size_t limit) {
    std::size_t clusters = 0;
    walk(text, [&](std::size_t) { return ++clusters <= limit; });
    return clusters > limit;
}

void Graphemes::forEach(std::string_view text, const std::function<bool(std::string_view)>& visit) {
    std::size_t start = 0;
    walk(text, [&](std::size_t end) {
        std::string_view cluster = text.substr(start, end - start);
        start = end;
        return visit(cluster);
    });
}

} // namespace postlark
