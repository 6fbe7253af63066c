// SidebarRow.hpp - the selection value of one selectable sidebar row: a mailbox or a tag, by name.
#pragma once

#include <QByteArrayView>
#include <QHashFunctions>

#include <string>
#include <utility>

namespace postlark {

/// Names one selectable row of the mailbox sidebar: a mailbox (by its folder name, ".Trash" for the
/// Trash) or a tag (by its name). Two values are equal when kind and name are (exact, letter case
/// included); the hash feeds the kind before the name, so mailbox "x" and tag "x" are different
/// selection values.
///
/// Threading: a plain value, any thread. Ownership: owns its name. Errors: none.
struct SidebarRow {
    enum class Kind { mailbox, tag };

    Kind kind = Kind::mailbox;
    std::string name;

    static SidebarRow mailbox(std::string name) { return {Kind::mailbox, std::move(name)}; }
    static SidebarRow tag(std::string name) { return {Kind::tag, std::move(name)}; }

    friend bool operator==(const SidebarRow&, const SidebarRow&) = default;
};

inline std::size_t qHash(const SidebarRow& row, std::size_t seed = 0) noexcept {
    return qHashMulti(seed, int(row.kind), QByteArrayView(row.name.data(), qsizetype(row.name.size())));
}

} // namespace postlark
