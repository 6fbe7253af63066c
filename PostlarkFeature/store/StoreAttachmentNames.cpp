// StoreAttachmentNames.cpp - making attachment file names distinct and short enough.
#include "store/StoreAttachmentNames.hpp"

#include "store/StoreFileSystem.hpp"

namespace postlark {

std::string StoreAttachmentNames::claim(std::string_view name) {
    std::string_view stem = name;
    std::string_view extension;
    std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= maxExtensionBytes) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    for (std::size_t counter = 1;; ++counter) {
        std::string suffix = counter == 1 ? std::string() : " (" + std::to_string(counter) + ")";
        std::size_t budget = maxBytes_ - extension.size() - suffix.size();
        std::string candidate(StoreFileSystem::truncatedName(stem, budget));
        if (candidate.empty()) // the stem was a single over-long character; unreachable for real budgets
            candidate = "attachment";
        candidate += suffix;
        candidate += extension;
        if (used_.insert(candidate).second)
            return candidate;
    }
}

} // namespace postlark
