// HeaderMap.cpp - the header fields of a message record, by name.
#include "model/HeaderMap.hpp"

#include <algorithm>
#include <stdexcept>

namespace postlark {

HeaderMap::HeaderMap(std::initializer_list<value_type> fields) {
    // Duplicate names leave part of this reserve unused, since emplace keeps only the first value
    // of each name.
    fields_.reserve(fields.size());
    for (const value_type& field : fields)
        emplace(field.first, field.second);
}

// A std::map is already sorted in byte order with unique keys, so its range is copied as is, with
// no search per field.
HeaderMap::HeaderMap(const std::map<std::string, std::string>& fields)
    : fields_(fields.begin(), fields.end()) {}

HeaderMap::HeaderMap(std::map<std::string, std::string>&& fields) {
    fields_.reserve(fields.size());
    // Extracting nodes from begin moves each key and value out in sorted order, so every field
    // goes to the back and nothing is searched or shifted.
    while (!fields.empty()) {
        auto node = fields.extract(fields.begin());
        fields_.emplace_back(std::move(node.key()), std::move(node.mapped()));
    }
}

HeaderMap::const_iterator HeaderMap::lowerBound(std::string_view name) const {
    // Binary search over the sorted array; a stored name is compared with the view, so the lookup
    // builds no string.
    return std::lower_bound(fields_.begin(), fields_.end(), name,
                            [](const value_type& field, std::string_view key) { return field.first < key; });
}

HeaderMap::iterator HeaderMap::lowerBound(std::string_view name) {
    return std::lower_bound(fields_.begin(), fields_.end(), name,
                            [](const value_type& field, std::string_view key) { return field.first < key; });
}

HeaderMap::const_iterator HeaderMap::find(std::string_view name) const {
    const_iterator found = lowerBound(name);
    // The lower bound is only where the name would go; it is the field only when the names are
    // equal, e.g. "Fr" among "Date", "From" lands on "From" and yields end.
    return found != fields_.end() && found->first == name ? found : fields_.end();
}

HeaderMap::iterator HeaderMap::find(std::string_view name) {
    iterator found = lowerBound(name);
    return found != fields_.end() && found->first == name ? found : fields_.end();
}

const std::string& HeaderMap::at(std::string_view name) const {
    const_iterator found = find(name);
    if (found == fields_.end())
        throw std::out_of_range("no header field named " + std::string(name));
    return found->second;
}

std::string& HeaderMap::at(std::string_view name) {
    iterator found = find(name);
    if (found == fields_.end())
        throw std::out_of_range("no header field named " + std::string(name));
    return found->second;
}

std::pair<HeaderMap::iterator, bool> HeaderMap::place(iterator position, std::string&& name,
                                                      std::string&& value) {
    // The caller passes the lower bound of name, so a present name can only be at position; its
    // stored value is kept.
    if (position != fields_.end() && position->first == name)
        return {position, false};
    // Inserting before the lower bound keeps the order, e.g. "Cc" into "Date", "From" goes before
    // "Date", shifting both fields and invalidating iterators.
    return {fields_.emplace(position, std::move(name), std::move(value)), true};
}

std::pair<HeaderMap::iterator, bool> HeaderMap::emplace(std::string name, std::string value) {
    // Fields usually arrive in order (a map, a sorted file): then the place is the end.
    if (fields_.empty() || fields_.back().first < name) {
        fields_.emplace_back(std::move(name), std::move(value));
        // The field just appended is the last one.
        return {fields_.end() - 1, true};
    }
    iterator position = lowerBound(name);
    return place(position, std::move(name), std::move(value));
}

std::pair<HeaderMap::iterator, bool> HeaderMap::insert(value_type field) {
    return emplace(std::move(field.first), std::move(field.second));
}

std::string& HeaderMap::operator[](std::string_view name) {
    iterator position = lowerBound(name);
    // The name string is built even when the name is present; the result is the present value or
    // the new empty one.
    return place(position, std::string(name), std::string()).first->second;
}

HeaderMap::size_type HeaderMap::erase(std::string_view name) {
    iterator found = find(name);
    if (found == fields_.end())
        return 0;
    fields_.erase(found);
    // Names are unique, so at most one field is removed.
    return 1;
}

HeaderMap::iterator HeaderMap::erase(const_iterator position) {
    // Returns the field after the erased one.
    return fields_.erase(position);
}

} // namespace postlark
