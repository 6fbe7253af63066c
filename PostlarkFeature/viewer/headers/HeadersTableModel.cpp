// HeadersTableModel.cpp - a message's header fields as a two-column table, sorted by name.
#include "viewer/headers/HeadersTableModel.hpp"

#include "text/CaseFolding.hpp"
#include "widgets/PlainText.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace postlark {

namespace {

/// The name's sort key: lower-cased and in NFC, as UTF-8, whose byte order is code-point order.
std::string sortKey(const std::string& name) {
    // A name with no byte above 0x7F takes the ASCII path: plain ASCII lower-casing, with no
    // Unicode mapping and no ICU call. For example, "Content-Type" becomes "content-type".
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii)
        return CaseFolding::asciiLowercased(name);
    // Non-ASCII names are lower-cased first and then put into NFC, so a precomposed letter and its
    // decomposed spelling get the same key.
    const std::string lower = CaseFolding::lowercased(name);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // If ICU cannot supply the NFC normalizer, the key is the lower-cased text without
    // normalizing.
    if (U_FAILURE(status))
        return lower;
    icu::UnicodeString normalized = nfc->normalize(icu::UnicodeString::fromUTF8(lower), status);
    // A failed normalization also falls back to the lower-cased text rather than an empty key.
    if (U_FAILURE(status))
        return lower;
    std::string key;
    // Because the key is UTF-8, the plain `std::string` comparison in `sortedHeaders` orders keys
    // by code point.
    normalized.toUTF8String(key);
    return key;
}

} // namespace

std::vector<std::pair<std::string, std::string>> HeadersTableModel::sortedHeaders(const HeaderMap& headers) {
    // Each key is computed once per entry, not once per comparison. The pointer refers into
    // `headers`, which outlives this call.
    struct Keyed {
        std::string key;
        const HeaderMap::value_type* entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(headers.size());
    for (const auto& entry : headers)
        keyed.push_back({sortKey(entry.first), &entry});
    // Example: names "Subject", "date" and "From" get keys "subject", "date" and "from", so the
    // rows come out as date, From, Subject.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<std::pair<std::string, std::string>> sorted;
    sorted.reserve(keyed.size());
    // The name and value are copied out of the map, so the result does not depend on `headers`
    // after return.
    for (const Keyed& k : keyed)
        sorted.emplace_back(k.entry->first, k.entry->second);
    return sorted;
}

HeadersTableModel::HeadersTableModel(const HeaderMap& headers, QObject* parent)
    : QAbstractTableModel(parent) {
    // The rows are built once here and never change afterwards, so the model emits no reset or
    // change signals.
    const auto sorted = sortedHeaders(headers);
    rows_.reserve(sorted.size());
    // The same single-line text feeds both `DisplayRole` and the `DisplayLines`, so painting and
    // accessibility show identical text.
    const auto shown = [](const std::string& text) {
        return PlainText::singleLine(QString::fromStdString(text));
    };
    for (const auto& [name, value] : sorted) {
        // The two line fields start empty and are filled from the already single-lined `name` and
        // `value`.
        Row row{shown(name), shown(value), {}, {}};
        row.nameLines = DisplayLines::of(row.name);
        row.valueLines = DisplayLines::of(row.value);
        rows_.push_back(std::move(row));
    }
}

int HeadersTableModel::rowCount(const QModelIndex& parent) const {
    // The model is flat: the root has one row per header, and any valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HeadersTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant HeadersTableModel::data(const QModelIndex& index, int role) const {
    // This check rejects invalid indexes and indexes out of range, so `row()` is only reached for
    // an existing row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row& r = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // After the check the column is 0 or 1, so anything other than 0 is the value column.
        return index.column() == 0 ? r.name : r.value;
    case displayLinesRole:
        return index.column() == 0 ? r.nameLines.text : r.valueLines.text;
    default:
        return {};
    }
}

QVariant HeadersTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the horizontal header has titles. Any other orientation or role, or a section past 1,
    // gives an empty QVariant.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    if (section == 0)
        return tr("Header");
    if (section == 1)
        return tr("Value");
    return {};
}

Qt::ItemFlags HeadersTableModel::flags(const QModelIndex& index) const {
    // An invalid index gets no flags at all.
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Editable only so the view opens its read-only text editor, whose selection can be copied.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

} // namespace postlark
