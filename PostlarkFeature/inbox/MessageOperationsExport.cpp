// MessageOperationsExport.cpp - saving a message to a file, copying its source, showing its files.
#include "inbox/MessageOperations.hpp"

#include "inbox/ErrorDescription.hpp"
#include "inbox/InboxBackend.hpp"
#include "inbox/InboxViewModel.hpp"
#include "model/InlineImages.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/Clipboard.hpp"
#include "platform/SavePanel.hpp"
#include "platform/TaskPoolAwaitable.hpp"
#include "platform/Workspace.hpp"
#include "store/EmailStorage.hpp"
#include "store/MessageFile.hpp"
#include "text/CaseFolding.hpp"
#include "text/PlainTextFromHTML.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <coroutine>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <utility>

namespace postlark {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view rawFileName = "raw.eml";

std::string lowercasedLabel(MessageExportFormat format) {
    return CaseFolding::asciiLowercased(label(format));
}

SavePanel::Format panelFormat(MessageExportFormat format) {
    switch (format) {
    case MessageExportFormat::html:
        return {"HTML", "text/html", {"html"}};
    case MessageExportFormat::text:
    case MessageExportFormat::headers:
        return {"Text", "text/plain", {"txt"}};
    case MessageExportFormat::raw:
        return {"E-mail message", "message/rfc822", {"eml"}};
    }
    return {"HTML", "text/html", {"html"}};
}

/// The mode a new file gets from the process's umask (0666 without it), read without changing the
/// umask, which `umask()` would do for every thread.
mode_t umaskFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("Umask:"))
            return static_cast<mode_t>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0644;
}

/// Resumes the awaiting coroutine with the save panel's answer; the panel may answer at once.
class SavePanelAnswer {
public:
    SavePanelAnswer(SavePanel& panel, SavePanel::Request request)
        : panel_(panel), request_(std::move(request)), state_(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> awaiting) {
        state_->awaiting = awaiting;
        panel_.ask(std::move(request_), [state = state_](std::optional<fs::path> destination) {
            state->destination = std::move(destination);
            state->answered = true;
            if (state->suspended)
                state->awaiting.resume();
        });
        if (state_->answered)
            return false;
        state_->suspended = true;
        return true;
    }
    std::optional<fs::path> await_resume() { return std::move(state_->destination); }

private:
    struct State {
        std::coroutine_handle<> awaiting;
        std::optional<fs::path> destination;
        bool answered = false;
        bool suspended = false;
    };
    SavePanel& panel_;
    SavePanel::Request request_;
    std::shared_ptr<State> state_;
};

/// A stand-in record whose message directory is the one an attachment path names (its first two
/// components), so the attachment is opened only below some message directory of the store.
EmailMessage ownerOf(const EmailAttachment& attachment) {
    const std::string& path = attachment.storage.relativePath;
    EmailMessage owner;
    const std::size_t first = path.find('/');
    const std::size_t second = first == std::string::npos ? std::string::npos : path.find('/', first + 1);
    if (second != std::string::npos)
        owner.rawDataRelativePath = path.substr(0, second) + "/" + std::string(rawFileName);
    return owner;
}

MessageFile openAttachment(const EmailStorage& storage, const EmailAttachment& attachment) {
    return storage.openFile(ownerOf(attachment), attachment.storage.relativePath);
}

/// The resolved path of the message's raw source, opened below its message directory; nothing when
/// the record's path is refused or the file cannot be opened.
std::optional<fs::path> containedRawPath(const EmailStorage& storage, const EmailMessage& message) {
    try {
        fs::path resolved = storage.openFile(message, message.rawDataRelativePath).resolvedPath();
        // The desktop picks the application by the name: only the store's own raw.eml qualifies.
        if (resolved.filename() != rawFileName)
            return std::nullopt;
        return resolved;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

void MessageOperations::exportMessage(MessagePtr message, MessageExportFormat format) {
    runExport(std::move(message), format);
}

QCoro::Task<> MessageOperations::runExport(MessagePtr message, MessageExportFormat format) {
    QPointer<InboxViewModel> self(&model_);
    const std::string name = lowercasedLabel(format);
    std::optional<fs::path> destination;
    std::optional<std::string> failure;
    try {
        // Built before the dialog opens: the file holds the message as it was when the format was chosen.
        std::optional<std::string> content = co_await exportContent(format, message);
        if (!self)
            co_return;
        if (!content) {
            model_.setStatusMessage("No " + name + " available to save.");
            co_return;
        }
        SavePanel::Request request;
        request.suggestedName = exportFileName(*message, format);
        request.startFolder = lastExportFolder_;
        if (request.startFolder.empty())
            if (const char* home = std::getenv("HOME"))
                request.startFolder = home;
        request.formats = {panelFormat(format)};
        request.canCreateDirectories = true;
        destination = co_await SavePanelAnswer(services_.savePanel, std::move(request));
        if (!self || !destination)
            co_return;
        lastExportFolder_ = destination->parent_path();
        auto write = [target = *destination, bytes = std::move(*content)] {
            AtomicFile::write(target, bytes, AtomicFile::Options{true, umaskFileMode()});
        };
        co_await onTaskPool(std::move(write));
    } catch (const std::exception& error) {
        failure = localizedDescription(error);
    }
    if (!self)
        co_return;
    if (failure) {
        model_.setStatusMessage("Failed to save " + name + ": " + *failure);
        co_return;
    }
    model_.setStatusMessage("Saved " + name + " to " + destination->filename().string());
}

QCoro::Task<std::optional<std::string>> MessageOperations::exportContent(MessageExportFormat format,
                                                                         MessagePtr message) {
    std::shared_ptr<EmailStorage> storage = model_.backend().sharedStorage();
    switch (format) {
    case MessageExportFormat::headers:
        co_return exportHeaders(*message);
    case MessageExportFormat::raw: {
        auto read = [storage, message] {
            return storage->openFile(*message, message->rawDataRelativePath).read();
        };
        co_return co_await onTaskPool(std::move(read));
    }
    case MessageExportFormat::html:
    case MessageExportFormat::text:
        break;
    }
    // The bodies stay on disk in the index's light records; the full record is read off the main thread.
    auto read = [storage, message, format]() -> std::optional<std::string> {
        std::optional<FullMessage> full = storage->withBodies(*message);
        if (!full)
            return std::nullopt;
        const auto present = [](const std::optional<std::string>& body) { return body && !body->empty(); };
        if (format == MessageExportFormat::html) {
            if (present((*full)->htmlBody))
                return (*full)->htmlBody;
            if (present((*full)->textBody))
                return (*full)->textBody;
            return std::nullopt;
        }
        if (present((*full)->textBody))
            return exportTextData(*(*full)->textBody);
        if (present((*full)->htmlBody))
            return exportTextData(plainTextFromHTML(*(*full)->htmlBody));
        return std::nullopt;
    };
    co_return co_await onTaskPool(std::move(read));
}

std::optional<std::string> MessageOperations::exportHeaders(const EmailMessage& message) {
    if (message.headers.empty())
        return std::nullopt;
    std::vector<std::pair<icu::UnicodeString, const HeaderMap::value_type*>> lines;
    lines.reserve(message.headers.size());
    for (const auto& header : message.headers)
        lines.emplace_back(UTF8::toUnicodeString(header.first), &header);
    // The user's locale at secondary strength: letter case is ignored, accents are not. The C locale
    // (ICU's en_US_POSIX) orders by code point, upper case first; it stands for no choice, so the
    // root order serves then.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getName()) == "en_US_POSIX")
        locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_SUCCESS(status) && collator) {
        collator->setStrength(icu::Collator::SECONDARY);
        std::stable_sort(lines.begin(), lines.end(), [&](const auto& a, const auto& b) {
            UErrorCode compareStatus = U_ZERO_ERROR;
            return collator->compare(a.first, b.first, compareStatus) == UCOL_LESS;
        });
    }
    std::string text;
    for (const auto& [key, header] : lines) {
        if (!text.empty())
            text += '\n';
        text += header->first + ": " + header->second;
    }
    return text;
}

std::string MessageOperations::exportFileName(const EmailMessage& message, MessageExportFormat format) {
    std::string_view subject = UnicodeSets::trimmed(message.subject);
    if (subject.empty())
        subject = "message";
    // One pass: every run of bytes outside the set becomes one hyphen (each byte of a non-ASCII
    // character lies outside it).
    const auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    };
    std::string base;
    base.reserve(subject.size());
    bool inRun = false;
    for (char c : subject) {
        if (allowed(c)) {
            base.push_back(c);
            inRun = false;
        } else if (!inRun) {
            base.push_back('-');
            inRun = true;
        }
    }
    const std::size_t first = base.find_first_not_of('-');
    base = first == std::string::npos ? std::string()
                                      : base.substr(first, base.find_last_not_of('-') - first + 1);
    if (base.empty())
        base = "message";
    switch (format) {
    case MessageExportFormat::html:
        return base + ".html";
    case MessageExportFormat::text:
        return base + "_text.txt";
    case MessageExportFormat::headers:
        return base + "_headers.txt";
    case MessageExportFormat::raw:
        return base + "_raw.eml";
    }
    return base + ".html";
}

std::string MessageOperations::exportTextData(std::string_view text) {
    // CR LF to LF, then every LF to CR LF; a lone CR stays as it is.
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue; // the LF that follows writes the pair
        if (c == '\n')
            out += "\r\n";
        else
            out.push_back(c);
    }
    return out;
}

void MessageOperations::copyMessageSource(MessagePtr message) {
    runCopyMessageSource(std::move(message));
}

QCoro::Task<> MessageOperations::runCopyMessageSource(MessagePtr message) {
    QPointer<InboxViewModel> self(&model_);
    std::shared_ptr<EmailStorage> storage = model_.backend().sharedStorage();
    std::unique_ptr<Clipboard::PreparedText> text;
    std::optional<std::string> failure;
    try {
        // Sources up to 50 MiB, often 8-bit: read, decoded (invalid bytes as U+FFFD) and converted for
        // the clipboard off the main thread, which only hands the result over.
        auto read = [storage, message, &clipboard = services_.clipboard] {
            return clipboard.prepareText(
                repairUTF8(storage->openFile(*message, message->rawDataRelativePath).read()));
        };
        text = co_await onTaskPool(std::move(read));
    } catch (const std::exception& error) {
        failure = localizedDescription(error);
    }
    if (!self)
        co_return;
    if (failure) {
        // The clipboard keeps what it held.
        model_.setStatusMessage("Failed to copy message source: " + *failure);
        co_return;
    }
    services_.clipboard.clear();
    services_.clipboard.setPreparedText(std::move(text));
}

void MessageOperations::showMessageInFileManager(MessagePtr message) {
    handOverRawFile(std::move(message), false);
}

void MessageOperations::openMessageInDefaultMailApp(MessagePtr message) {
    handOverRawFile(std::move(message), true);
}

QCoro::Task<> MessageOperations::handOverRawFile(MessagePtr message, bool open) {
    QPointer<InboxViewModel> self(&model_);
    std::shared_ptr<EmailStorage> storage = model_.backend().sharedStorage();
    auto locate = [storage, message] { return containedRawPath(*storage, *message); };
    std::optional<fs::path> raw = co_await onTaskPool(std::move(locate));
    // A refused path reaches no desktop service: an opener handed a script could run it.
    if (!self || !raw)
        co_return;
    if (open)
        services_.workspace.openFile(*raw);
    else
        services_.workspace.revealInFileManager(raw->parent_path());
}

void MessageOperations::revealAttachment(EmailAttachment attachment) {
    runRevealAttachment(std::move(attachment));
}

QCoro::Task<> MessageOperations::runRevealAttachment(EmailAttachment attachment) {
    QPointer<InboxViewModel> self(&model_);
    std::shared_ptr<EmailStorage> storage = model_.backend().sharedStorage();
    auto locate = [storage, attachment]() -> std::optional<fs::path> {
        try {
            return openAttachment(*storage, attachment).resolvedPath();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    std::optional<fs::path> file = co_await onTaskPool(std::move(locate));
    if (!self || !file)
        co_return;
    services_.workspace.revealInFileManager(*file);
}

std::filesystem::path MessageOperations::attachmentURL(const EmailAttachment& attachment) const {
    try {
        return openAttachment(model_.backend().storage(), attachment).resolvedPath();
    } catch (const std::exception&) {
        return {}; // refused or missing: the viewer gets no file
    }
}

std::optional<std::string> MessageOperations::processedHTML(const FullMessage& message) const {
    if (!message->htmlBody || message->htmlBody->empty())
        return std::nullopt;
    const EmailStorage& storage = model_.backend().storage();
    return inlineCIDImages(*message->htmlBody, message->attachments,
                           [&](const EmailAttachment& attachment) -> std::optional<std::string> {
                               try {
                                   return openAttachment(storage, attachment).read();
                               } catch (const std::exception&) {
                                   return std::nullopt;
                               }
                           });
}

} // namespace postlark
