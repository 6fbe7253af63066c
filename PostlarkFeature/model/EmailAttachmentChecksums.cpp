// EmailAttachmentChecksums.cpp - MD5, SHA-1 and SHA-256 of an attachment's content (OpenSSL).
#include "model/EmailMessage.hpp"

#include <openssl/evp.h>

#include <array>
#include <exception>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace postlark {

namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

std::string lowerHex(const unsigned char* bytes, unsigned int length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace

namespace {

/// The lower-case hex digests of `bytes` by each of `algorithms`, fed chunk by chunk so that a large
/// attachment is read from memory once.
template <std::size_t N>
std::array<std::string, N> hexDigests(const std::array<const EVP_MD*, N>& algorithms,
                                      std::string_view bytes) {
    std::array<DigestContext, N> contexts;
    for (std::size_t i = 0; i < N; ++i) {
        contexts[i].reset(EVP_MD_CTX_new());
        if (!contexts[i] || EVP_DigestInit_ex(contexts[i].get(), algorithms[i], nullptr) != 1)
            throw std::runtime_error("cannot initialise message digest");
    }
    constexpr std::size_t chunkSize = 64 * 1024;
    for (std::size_t offset = 0; offset < bytes.size(); offset += chunkSize) {
        auto chunk = bytes.substr(offset, chunkSize);
        for (auto& context : contexts)
            if (EVP_DigestUpdate(context.get(), chunk.data(), chunk.size()) != 1)
                throw std::runtime_error("cannot update message digest");
    }
    std::array<std::string, N> hex;
    for (std::size_t i = 0; i < N; ++i) {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(contexts[i].get(), digest.data(), &length) != 1)
            throw std::runtime_error("cannot finish message digest");
        hex[i] = lowerHex(digest.data(), length);
    }
    return hex;
}

} // namespace

EmailAttachment::Checksums EmailAttachment::Checksums::compute(std::string_view bytes) {
    // MD5 takes about as long as SHA-1 and SHA-256 together, so for a large attachment it runs on a
    // helper thread beside them; without a thread to spare, one thread does all three.
    constexpr std::size_t parallelThreshold = 256 * 1024;
    if (bytes.size() >= parallelThreshold) {
        std::array<std::string, 1> md5;
        std::exception_ptr md5Error;
        std::thread helper;
        try {
            helper = std::thread([&] {
                try {
                    md5 = hexDigests<1>({EVP_md5()}, bytes);
                } catch (...) {
                    md5Error = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
        }
        if (helper.joinable()) {
            std::array<std::string, 2> sha;
            try {
                sha = hexDigests<2>({EVP_sha1(), EVP_sha256()}, bytes);
            } catch (...) {
                helper.join();
                throw;
            }
            helper.join();
            if (md5Error)
                std::rethrow_exception(md5Error);
            return Checksums{std::move(md5[0]), std::move(sha[0]), std::move(sha[1])};
        }
    }
    auto hex = hexDigests<3>({EVP_md5(), EVP_sha1(), EVP_sha256()}, bytes);
    return Checksums{std::move(hex[0]), std::move(hex[1]), std::move(hex[2])};
}

} // namespace postlark
