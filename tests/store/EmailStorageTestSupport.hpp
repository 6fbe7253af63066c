// EmailStorageTestSupport.hpp - temporary store roots and raw test messages for the store tests.
#pragma once

#include "model/MetadataJSON.hpp"
#include "store/EmailStorage.hpp"
#include "store/IndexSnapshotWriter.hpp"
#include "support/TemporaryDirectory.hpp"
#include "text/Base64.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace postlark::testing {

inline std::string readFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeFileText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

/// Rewrites a message's metadata.json as another program would, with `change` applied to its record.
inline void editMetadata(const std::filesystem::path& file,
                         const std::function<void(EmailMessage&)>& change) {
    EmailMessage record = decodeMetadataJSON(readFileText(file));
    change(record);
    writeFileText(file, encodeMetadataJSON(record));
}

/// A test name from a row's name: its letters and digits up to a parenthesis.
inline std::string caseName(const char* rowName) {
    std::string name;
    for (const char* c = rowName; *c && *c != '('; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

/// A single-part text message.
inline std::string plainMessage(const std::string& subject, const std::string& body = "Hello there.\r\n") {
    return "From: Sender <sender@example.com>\r\n"
           "To: rcpt@example.com\r\n"
           "Subject: " +
           subject +
           "\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "\r\n" +
           body;
}

/// One attachment part of `multipartMessage`.
struct TestAttachment {
    std::string fileName;
    std::string content;   ///< sent as base64
    std::string contentID; ///< empty: no Content-ID field
};

/// multipart/mixed: a text part, then one base64 part per attachment.
inline std::string multipartMessage(const std::string& subject,
                                    const std::vector<TestAttachment>& attachments) {
    std::string raw = "From: sender@example.com\r\n"
                      "To: rcpt@example.com\r\n"
                      "Subject: " +
                      subject +
                      "\r\n"
                      "MIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"BOUNDARY\"\r\n"
                      "\r\n"
                      "--BOUNDARY\r\n"
                      "Content-Type: text/plain; charset=utf-8\r\n"
                      "\r\n"
                      "See attached.\r\n";
    for (const auto& attachment : attachments) {
        raw += "--BOUNDARY\r\n"
               "Content-Type: application/octet-stream\r\n"
               "Content-Transfer-Encoding: base64\r\n";
        if (!attachment.contentID.empty())
            raw += "Content-ID: <" + attachment.contentID + ">\r\n";
        raw += "Content-Disposition: attachment;\r\n filename=\"" + attachment.fileName + "\"\r\n\r\n" +
               encodeBase64(attachment.content) + "\r\n";
    }
    raw += "--BOUNDARY--\r\n";
    return raw;
}

/// A store on a fresh temporary root.
class StoreFixture : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    std::filesystem::path root = directory.path() / "store";
    std::unique_ptr<EmailStorage> storage = std::make_unique<EmailStorage>(root);

    ~StoreFixture() override {
        // No index snapshot may still be written into the root while it is removed.
        storage.reset();
        IndexSnapshotWriter::shared().flush();
    }

    MessagePtr storeMessage(const std::string& subject, const std::string& mailbox = "inbox") {
        return storage->store(plainMessage(subject), "sender@example.com", {"rcpt@example.com"}, mailbox);
    }
    /// A second store on the same root: what the next start of the application would see.
    std::unique_ptr<EmailStorage> reopened() const { return std::make_unique<EmailStorage>(root); }
    std::filesystem::path directoryOf(const EmailMessage& message) const {
        return (root / message.rawDataRelativePath).parent_path();
    }
};

} // namespace postlark::testing
