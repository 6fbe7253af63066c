// EmailStorageLargeIngestTest.cpp - a message of megabytes, whose raw file is written while it is parsed.
#include "store/EmailStorage.hpp"

#include "EmailStorageTestSupport.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include <sys/resource.h>

namespace postlark {
namespace {

namespace fs = std::filesystem;

class EmailStorageLargeIngestTest : public testing::StoreFixture {};

TEST_F(EmailStorageLargeIngestTest, LandsExactlyLikeASmallOne) {
    std::string content;
    // Fills 600 KiB with bytes that vary by position (wrapping through every char value), so the
    // attachment is binary and not text.
    for (int i = 0; content.size() < 600 * 1024; ++i)
        content.push_back(static_cast<char>(i * 31 + (i >> 9)));
    std::string raw = testing::multipartMessage("Large", {{"data.bin", content, ""}});
    // A long text body with a stray byte, which the record holds repaired and raw.eml as sent.
    std::string line = "caf\xE9 \"quoted\" and a tab\there " + std::string(60, 'x') + "\r\n";
    std::string body;
    while (body.size() < 400 * 1024)
        body += line;
    raw.insert(raw.find("See attached."), body);

    MessagePtr stored = storage->store(raw, "from@example.com", {"a@example.com"}, "inbox");
    ASSERT_TRUE(stored);
    const fs::path directory = directoryOf(*stored);
    EXPECT_EQ(testing::readFileText(directory / "raw.eml"), raw);
    EXPECT_EQ(stored->size, static_cast<std::int64_t>(raw.size()));
    auto full = storage->withBodies(*stored);
    ASSERT_TRUE(full && (*full)->textBody);
    // No stray 0xE9 byte remains in the record's body.
    EXPECT_EQ((*full)->textBody->find('\xE9'), std::string::npos);
    // The invalid byte is replaced by U+FFFD (EF BF BD), and the following quotes are kept.
    EXPECT_NE((*full)->textBody->find("caf\xEF\xBF\xBD \"quoted\""), std::string::npos);
    EXPECT_EQ(decodeMetadataJSON(testing::readFileText(directory / "metadata.json")), **full);

    ASSERT_EQ(stored->attachments.size(), 1u);
    EXPECT_EQ(testing::readFileText(storage->attachmentPath(stored->attachments[0])), content);
    EXPECT_EQ(stored->attachments[0].checksums, EmailAttachment::Checksums::compute(content));

    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Attachments", "metadata.json", "raw.eml"}));
    // The reloaded record equals the one returned at ingest.
    EXPECT_EQ(*reopened()->message(stored->id), *stored);
}

TEST_F(EmailStorageLargeIngestTest, FailedRawWriteIsReportedAndNothingIsListed) {
    storeMessage("kept");
    // A file size limit below the message makes the write of raw.eml itself fail (EFBIG).
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
    // process.
    auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // 256 KiB is below the 512 KiB body, so raw.eml cannot be written in full.
    limited.rlim_cur = 256 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string raw = testing::plainMessage("lost", std::string(512 * 1024, 'a') + "\r\n");
    EXPECT_THROW(storage->store(raw, "", {}, "inbox"), fs::filesystem_error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);

    EXPECT_EQ(storage->counts(true).total, 1);
    EXPECT_EQ(reopened()->counts(true).total, 1);
}

} // namespace
} // namespace postlark
