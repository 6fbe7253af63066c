// HeaderMap.hpp - the header fields of a message record, by name.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace postlark {

/// A message record's header fields: unique names, each with one value, kept in the byte order of
/// the names (a `std::map<std::string, std::string>`'s order; the interface is that map's, as far as
/// records need it). The fields lie in one sorted array, not in a tree node each: the store keeps
/// every record's headers in memory, and a dozen nodes a message would be the largest part of a large
/// store's resident memory.
///
/// Lookups are binary searches. Adding a field whose name sorts after every present one is constant
/// time; adding elsewhere moves the fields after it, so a caller that gathers many fields in another
/// order gathers them in a `std::map` and converts once (linear). As in that map,
/// `emplace` and `insert` keep the present value of a name and `operator[]` gives the place to
/// assign; `at` throws std::out_of_range for an absent name. Iterators are those of the array:
/// adding or erasing a field invalidates them. A value type: not safe for concurrent writes; shared
/// records are never changed.
class HeaderMap {
public:
    using key_type = std::string;
    using mapped_type = std::string;
    using value_type = std::pair<std::string, std::string>;
    using size_type = std::size_t;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    HeaderMap() = default;
    /// The first of several fields with one name wins, as in a map built from the same list.
    HeaderMap(std::initializer_list<value_type> fields);
    // Implicit, so callers and tests that build headers as a std::map keep working.
    HeaderMap(const std::map<std::string, std::string>& fields);
    HeaderMap(std::map<std::string, std::string>&& fields);

    const_iterator begin() const { return fields_.begin(); }
    const_iterator end() const { return fields_.end(); }
    /// Values may be changed through these; names must not be (the order would break).
    iterator begin() { return fields_.begin(); }
    iterator end() { return fields_.end(); }

    size_type size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }

    const_iterator find(std::string_view name) const;
    iterator find(std::string_view name);
    size_type count(std::string_view name) const { return contains(name) ? 1 : 0; }
    bool contains(std::string_view name) const { return find(name) != end(); }
    const std::string& at(std::string_view name) const;
    std::string& at(std::string_view name);

    /// The value of `name`, added empty when absent.
    std::string& operator[](std::string_view name);
    /// Adds the field unless its name is present; returns where the name's field is and whether it was added.
    std::pair<iterator, bool> emplace(std::string name, std::string value);
    std::pair<iterator, bool> insert(value_type field);
    /// Removes the field of `name`; returns how many were removed (0 or 1).
    size_type erase(std::string_view name);
    iterator erase(const_iterator position);
    void clear() { fields_.clear(); }
    void reserve(size_type count) { fields_.reserve(count); }

    friend bool operator==(const HeaderMap&, const HeaderMap&) = default;

private:
    /// The first field whose name is not less than `name`.
    const_iterator lowerBound(std::string_view name) const;
    iterator lowerBound(std::string_view name);
    /// Adds the field at `position` (the lower bound of `name`) unless the name is there.
    std::pair<iterator, bool> place(iterator position, std::string&& name, std::string&& value);

    std::vector<value_type> fields_;
};

} // namespace postlark
