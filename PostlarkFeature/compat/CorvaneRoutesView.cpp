// CorvaneRoutesView.cpp - a stored message's HTML or plain text as a page of its own under /view/.
#include "compat/CorvaneRoutes.hpp"

#include "compat/CorvaneResponses.hpp"
#include "model/InlineImages.hpp"

namespace postlark {

namespace {

// A view path is "<id>.html" for the HTML body or "<id>.txt" for the plain text; any other ending
// is not a view.
constexpr std::string_view htmlSuffix = ".html";
constexpr std::string_view textSuffix = ".txt";

} // namespace

// Gives no response at all when the path is not a view path, and an HTTP answer once it is one.
// For "abc.html" the id is "abc"; for ".html" the id is empty, so there is no response.
asio::awaitable<std::optional<APIResponse>> CorvaneRoutes::handleView(std::string method,
                                                                      std::string rest) const {
    const std::string_view path = rest;
    bool html = false;
    std::string_view id;
    if (path.ends_with(htmlSuffix)) {
        html = true;
        id = path.substr(0, path.size() - htmlSuffix.size());
    } else if (path.ends_with(textSuffix)) {
        id = path.substr(0, path.size() - textSuffix.size());
    } else {
        co_return std::nullopt;
    }
    // Only a single path segment can name a message: "a/b.txt" and ".txt" give no response.
    if (id.empty() || id.find('/') != std::string_view::npos)
        co_return std::nullopt;
    // The method is judged only after the path has matched, so a POST to "abc.txt" gets
    // method-not-allowed rather than no response.
    if (method != "GET")
        co_return CorvaneResponses::methodNotAllowed();

    MessagePtr message = findMessage(id, true);
    if (!message)
        co_return APIResponse::text("Message not found", 404);

    if (!html) {
        // Only the first present of the two bodies is looked at.
        const std::optional<std::string>& text =
            message->textBody ? message->textBody : message->plainTextBody;
        if (!text || text->empty())
            co_return APIResponse::text("This message does not contain a plain text part", 404);
        co_return CorvaneResponses::withSafetyHeaders(
            APIResponse{200, "text/plain; charset=utf-8", *text, {}});
    }
    if (!message->htmlBody || message->htmlBody->empty())
        co_return APIResponse::text("This message does not contain a HTML part", 404);
    co_return CorvaneResponses::withSafetyHeaders(
        APIResponse{200, "text/html; charset=utf-8", rewriteCIDReferences(*message->htmlBody, *message), {}});
}

// Each cid: reference is pointed at the attachment with that content ID.
std::string CorvaneRoutes::rewriteCIDReferences(std::string_view html, const EmailMessage& message) {
    std::map<std::string, std::string> contentIDs;
    for (const EmailAttachment& attachment : message.attachments)
        if (attachment.contentID && !attachment.contentID->empty())
            contentIDs.try_emplace(*attachment.contentID, attachment.partID); // the first keeps it
    // With no content IDs, the HTML is returned as it is, without being scanned.
    if (contentIDs.empty())
        return std::string(html);
    return replaceCIDReferences(
        html, [&](const std::string& contentID) { return partURL(contentID, contentIDs, message); });
}

std::optional<std::string> CorvaneRoutes::partURL(const std::string& contentID,
                                                  const std::map<std::string, std::string>& contentIDs,
                                                  const EmailMessage& message) {
    auto found = contentIDs.find(contentID);
    if (found == contentIDs.end())
        return std::nullopt;
    // These are the URLs `handlePart` serves: it matches the trailing part id against `partID`.
    return "/api/v1/message/" + message.id.string() + "/part/" + found->second;
}

} // namespace postlark
