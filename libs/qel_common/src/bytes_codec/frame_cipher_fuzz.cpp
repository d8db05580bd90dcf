// Frames under a fixed key: nothing that did not authenticate is ever delivered. Every input is
// also sealed and must open again.

#include "bytes_codec/frame_cipher.h"

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <cstring>

using namespace qel_common::bytes_codec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::array<std::uint8_t, kSessionKeyBytes> key;
    key.fill(0x11);
    FrameCipher receiver(key);
    auto frame = SharedBytes::copy_of({data, size});
    auto opened = frame_decrypt(receiver, frame);
    if (opened && *opened == Decrypted::Opened) {
        // Only a genuine seal under counter 1 may open: check it against libsodium directly.
        std::array<std::uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
        nonce[0] = 1;
        std::vector<std::uint8_t> plain(size >= 16 ? size - 16 : 0);
        if (size < 16 || crypto_secretbox_open_easy(plain.data(), data, size, nonce.data(), key.data()) != 0) {
            std::abort();
        }
        if (frame.size() != plain.size() || std::memcmp(frame.data(), plain.data(), plain.size()) != 0) {
            std::abort();
        }
    }
    if (opened && *opened == Decrypted::TooShort && size >= 2) {
        std::abort();
    }
    FrameCipher sender(key);
    FrameCipher again(key);
    auto sealed = SharedBytes::copy_of(frame_encrypt(sender, {data, size}));
    auto reopened = frame_decrypt(again, sealed);
    if (!reopened || sealed.size() != size || (size > 0 && std::memcmp(sealed.data(), data, size) != 0)) {
        std::abort();
    }
    return 0;
}
