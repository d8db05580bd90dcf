#include "fingerprint.h"

#include "fingerprint_key.h"
#include "log.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace qel_common::fingerprint {
namespace {

constexpr std::size_t kTailBytes = 32;
constexpr std::size_t kBlockBytes = 16;
constexpr std::string_view kLogTarget = "qel_common::fingerprint";

constexpr std::uint8_t hex_value(char c)
{
    return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
}

} // namespace

FingerprintKey configured_fingerprint_key()
{
    static_assert(kConfiguredFingerprintKeyHex.size() == 2 * FingerprintKey{}.size());
    FingerprintKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(hex_value(kConfiguredFingerprintKeyHex[2 * i]) << 4 |
                                           hex_value(kConfiguredFingerprintKeyHex[2 * i + 1]));
    }
    return key;
}

std::vector<std::uint8_t> fingerprint_of_text(std::string_view fact_text, const FingerprintKey& key)
{
    const auto hashed = fact_text.size() > kTailBytes ? fact_text.size() - kTailBytes : 0;
    std::vector<std::uint8_t> result(EVP_MAX_MD_SIZE);
    unsigned int digest_bytes = 0;
    if (EVP_Digest(fact_text.data(), hashed, result.data(), &digest_bytes, EVP_sha512(), nullptr) != 1) {
        log::error(kLogTarget, "Failed to compute device fingerprint digest");
    }
    result.resize(64);
    const auto tail = fact_text.substr(hashed);
    if (tail.empty()) {
        return result;
    }
    // A tail over 16 bytes fills block 2 from its end and block 1 with the rest; a shorter one
    // sits in block 1 alone. The zero fill is the only padding.
    std::array<std::uint8_t, 2 * kBlockBytes> blocks{};
    if (tail.size() > kBlockBytes) {
        const auto first = tail.size() - kBlockBytes;
        std::copy_n(tail.begin(), first, blocks.begin());
        std::copy_n(tail.begin() + static_cast<std::ptrdiff_t>(first), kBlockBytes, blocks.begin() + kBlockBytes);
    } else {
        std::copy(tail.begin(), tail.end(), blocks.begin());
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    std::array<std::uint8_t, 2 * kBlockBytes> encrypted{};
    int written = 0;
    int final_bytes = 0;
    // ECB: each block on its own under the key, no chaining.
    if (!cipher || EVP_EncryptInit_ex(cipher.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(cipher.get(), 0) != 1 ||
        EVP_EncryptUpdate(cipher.get(), encrypted.data(), &written, blocks.data(), static_cast<int>(blocks.size())) !=
            1 ||
        EVP_EncryptFinal_ex(cipher.get(), encrypted.data() + written, &final_bytes) != 1 ||
        written + final_bytes != static_cast<int>(encrypted.size())) {
        log::error(kLogTarget, "Failed to encrypt device fingerprint");
    }
    result.insert(result.end(), encrypted.begin(), encrypted.end());
    return result;
}

} // namespace qel_common::fingerprint
