// The server's first frame through every check of the exchange up to the length test: never a
// crash, and a box key comes out only for a genuine signature over exactly 32 bytes.

#include "key_exchange/secure_tcp_handshake.h"

#include <sodium.h>

#include <cstdlib>

using namespace qel_common::key_exchange;

namespace {

struct Keys
{
    Keys()
    {
        if (sodium_init() < 0) {
            std::abort();
        }
        // A fixed signing key, so a corpus seed can carry a genuine signature.
        std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
        seed.fill(0x42);
        crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
    }
    SigningKey public_key;
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Keys keys;
    auto opened = open_key_offer({data, size}, keys.public_key);
    if (!opened) {
        const auto& text = opened.error().text;
        if (text != kInvalidMessage && text != kSignatureMismatch && text != kWrongKeyLength) {
            std::abort();
        }
    }
    return 0;
}
