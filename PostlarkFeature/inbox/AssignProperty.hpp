// AssignProperty.hpp - the store step of the inbox state's change rule, shared by the view model and its
// parts.
#pragma once

#include <utility>

namespace postlark {

/// Stores `value` in `field` and answers whether it differed from what was stored; the caller emits
/// the property's signal only then. An equal value is stored too: it may hold other records.
template <class T> bool assignProperty(T& field, T&& value) {
    const bool changed = !(field == value);
    field = std::move(value);
    return changed;
}

} // namespace postlark
