// TextEditing.cpp - literal replacement and joining of byte strings, linear in their input.
#include "text/TextEditing.hpp"

namespace postlark {

std::string TextEditing::replacingAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` counts as not found, so the text comes back unchanged; otherwise `find`
    // would match an empty term at every offset and the loop would never move forward.
    std::size_t at = from.empty() ? std::string_view::npos : text.find(from);
    if (at == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    // Each search resumes after the previous match in `text`, so matches never overlap: "aaa" with
    // "aa" becoming "b" gives "ba".
    for (; at != std::string_view::npos; at = text.find(from, copied)) {
        out.append(text.substr(copied, at - copied)).append(to);
        copied = at + from.size();
    }
    out.append(text.substr(copied));
    return out;
}

std::string TextEditing::joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace postlark
