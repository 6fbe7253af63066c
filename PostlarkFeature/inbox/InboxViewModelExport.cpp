// InboxViewModelExport.cpp - saving a message to a file, copying its source, showing its files.
#include "inbox/InboxViewModel.hpp"

namespace postlark {

// Placeholders until export lands.

void InboxViewModel::exportMessage(MessagePtr, MessageExportFormat) {}

void InboxViewModel::copyMessageSource(MessagePtr) {}

void InboxViewModel::revealMessageInFinder(MessagePtr) {}

void InboxViewModel::openMessageInMail(MessagePtr) {}

void InboxViewModel::revealAttachment(EmailAttachment) {}

QCoro::Task<std::optional<std::string>> InboxViewModel::exportContent(MessageExportFormat, MessagePtr) {
    co_return std::nullopt;
}

std::string InboxViewModel::exportFileName(const EmailMessage&, MessageExportFormat) {
    return {};
}

std::string InboxViewModel::exportTextData(std::string_view text) {
    return std::string(text);
}

std::filesystem::path InboxViewModel::attachmentURL(const EmailAttachment&) const {
    return {};
}

std::optional<std::string> InboxViewModel::processedHTML(const FullMessage&) const {
    return std::nullopt;
}

} // namespace postlark
