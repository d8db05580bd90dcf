// The whole text path of the custom client configuration: the input once as the file's text and
// once as a message signed with a fuzz key, trimmed, decoded, verified, parsed and applied.

#include "custom_client_config.h"

#include "process_state.h"

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Holds the key pair that signs the second input and whose public half, in base64, checks both.
// The constructor fills it, and base64 also serves for encoding the signed message.
struct FuzzKey
{
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    std::string public_base64;

    FuzzKey()
    {
        if (sodium_init() < 0) {
            std::abort();
        }
        // Bytes after the eighth are zero. The fixed seed gives the same key pair in every run, so
        // an input that fails once can be replayed.
        const unsigned char seed[crypto_sign_SEEDBYTES] = {1, 2, 3, 4, 5, 6, 7, 8};
        crypto_sign_seed_keypair(public_key, secret_key, seed);
        public_base64 = base64(public_key, sizeof public_key);
    }

    static std::string base64(const unsigned char* bytes, std::size_t size)
    {
        // The macro's length includes the terminating NUL that sodium_bin2base64 writes: a 32 byte
        // key makes 44 characters and a size of 45, and pop_back then drops the NUL.
        std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
        out.pop_back();
        return out;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FuzzKey key;
    using namespace libtarnwick::common;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    parse_custom_client_config_with_key(trim_unicode_white_space(text), key.public_base64);
    qel_common::process_state::reset_all();

    // crypto_sign puts the signature in front of the message, so length ends as size +
    // crypto_sign_BYTES and fills the buffer exactly.
    std::vector<unsigned char> signed_message(size + crypto_sign_BYTES);
    unsigned long long length = 0;
    crypto_sign(signed_message.data(), &length, data, size, key.secret_key);
    parse_custom_client_config_with_key(" " + FuzzKey::base64(signed_message.data(), length) + "\n", key.public_base64);
    qel_common::process_state::reset_all();
    return 0;
}
