/*
 * Produces signed messages in two independent ways from one fixed seed, so that tests can check
 * the verifying side against both. One path signs in process with libsodium, the other hands seed
 * and message to a Node script. Ed25519 signatures are deterministic, so the same seed and message
 * give the same signature on each run. Failures are recorded as test failures and the functions
 * still return, so callers get a value even then.
 */
#include "custom_config_signing.h"

#include "peers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

namespace libtarnwick::common::testing {
namespace {

// Kept as base64 because the Node script receives it in that form; libsodium_signed decodes it
// first.
constexpr std::string_view kTestSeed = "c+G2JFlhkRzgz0EoejGUZ65ZozA6BUkU1B3pLnsJvNw=";

} // namespace

std::string to_base64(const std::vector<unsigned char>& bytes)
{
    // The encoded length counts a closing NUL, which the last resize removes: 3 bytes need 5
    // characters here and leave 4.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

std::vector<unsigned char> from_base64(std::string_view text)
{
    // Decoded data is never longer than its base64 text, so the text's size is enough room; the
    // real length is set afterwards.
    std::vector<unsigned char> out(text.size());
    std::size_t length = 0;
    // With no characters to ignore and no end pointer, the whole text must be valid base64, or the
    // call fails.
    EXPECT_EQ(sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                                sodium_base64_VARIANT_ORIGINAL),
              0);
    out.resize(length);
    return out;
}

std::vector<unsigned char> libsodium_signed(std::string_view message)
{
    const auto seed = from_base64(kTestSeed);
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(public_key, secret_key, seed.data());
    // The combined form puts the 64-byte signature before the message, so a 10-byte message gives
    // 74 bytes.
    std::vector<unsigned char> out(message.size() + crypto_sign_BYTES);
    unsigned long long length = 0;
    crypto_sign(out.data(), &length, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                secret_key);
    out.resize(length);
    return out;
}

std::string libsodium_text(std::string_view message)
{
    return to_base64(libsodium_signed(message));
}

std::string tweetnacl_text(std::string_view message)
{
    const auto script = qel_common::testing::source_dir() / "libs/qel_common/testing/peers/nacl_sign.js";
    const std::vector<unsigned char> bytes(message.begin(), message.end());
    // The message travels as base64 because JSON strings can't hold arbitrary bytes.
    const nlohmann::json request = {{"seed", kTestSeed}, {"message", to_base64(bytes)}};
    const auto missing = qel_common::testing::missing_secretbox_peer();
    EXPECT_TRUE(missing.empty()) << missing;
    const auto node = qel_common::testing::find_on_path("node");
    const auto out = qel_common::testing::run_command({node, script.string()}, request.dump());
    EXPECT_EQ(out.exit_code, 0) << "node with tweetnacl (npm, scripts/install-deps) failed";
    return out.out;
}

} // namespace libtarnwick::common::testing
