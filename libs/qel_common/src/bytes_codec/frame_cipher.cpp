/*
 * Seals and opens frames with one key and two separate counters, one for each direction. Each
 * operation first advances its counter and then builds the nonce from it, so both ends must
 * process the same frames in the same order to stay in step. Installing a key restarts both
 * counters, and the old key bytes are wiped on install, move and destruction.
 */
#include "bytes_codec/frame_cipher.h"

#include <sodium.h>

#include <cstring>

namespace qel_common::bytes_codec {

namespace {

using Nonce = std::array<std::uint8_t, crypto_secretbox_NONCEBYTES>;

Nonce counter_nonce(std::uint64_t counter)
{
    Nonce nonce{};
    for (std::size_t i = 0; i < 8; ++i) {
        // Little-endian: counter 258 gives the bytes 2, 1, then zeros; bytes 8 to 23 stay zero
        // from the initialisation.
        nonce[i] = static_cast<std::uint8_t>(counter >> (8 * i));
    }
    return nonce;
}

} // namespace

FrameCipher::FrameCipher(std::span<const std::uint8_t, kSessionKeyBytes> key)
{
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0) {
        std::abort();
    }
    install(key);
}

FrameCipher::~FrameCipher()
{
    sodium_memzero(key_.data(), key_.size());
}

FrameCipher::FrameCipher(FrameCipher&& other) noexcept
    : key_(other.key_)
    , send_counter_(other.send_counter_)
    , receive_counter_(other.receive_counter_)
{
    // Moving a std::array copies it, so the source's key has to be wiped explicitly.
    sodium_memzero(other.key_.data(), other.key_.size());
}

FrameCipher& FrameCipher::operator=(FrameCipher&& other) noexcept
{
    // On self-assignment the wipe below would destroy the only copy of the key.
    if (this != &other) {
        key_ = other.key_;
        send_counter_ = other.send_counter_;
        receive_counter_ = other.receive_counter_;
        sodium_memzero(other.key_.data(), other.key_.size());
    }
    return *this;
}

void FrameCipher::install(std::span<const std::uint8_t, kSessionKeyBytes> key)
{
    sodium_memzero(key_.data(), key_.size());
    std::memcpy(key_.data(), key.data(), key_.size());
    send_counter_ = 0;
    receive_counter_ = 0;
}

Bytes FrameCipher::seal(std::span<const std::uint8_t> plaintext)
{
    Bytes sealed(plaintext.size() + kSealOverhead);
    seal_into(plaintext, sealed.data());
    return sealed;
}

void FrameCipher::seal_into(std::span<const std::uint8_t> plaintext, std::uint8_t* out)
{
    ++send_counter_;
    const Nonce nonce = counter_nonce(send_counter_);
    crypto_secretbox_easy(out, plaintext.data(), plaintext.size(), nonce.data(), key_.data());
}

bool FrameCipher::open_in_place(SharedBytes& frame)
{
    // Advanced before the length check, so a frame rejected for its length or authenticator still
    // uses up a counter value.
    ++receive_counter_;
    if (frame.size() < kSealOverhead) {
        return false;
    }
    const Nonce nonce = counter_nonce(receive_counter_);
    // libsodium checks the authenticator before writing, so a forged frame stays untouched.
    if (crypto_secretbox_open_easy(frame.data(), frame.data(), frame.size(), nonce.data(), key_.data()) != 0) {
        return false;
    }
    // The plaintext now starts at the front of the frame; the last 16 bytes are leftovers.
    frame.truncate(frame.size() - kSealOverhead);
    return true;
}

Bytes frame_encrypt(FrameCipher& cipher, std::span<const std::uint8_t> plaintext)
{
    return cipher.seal(plaintext);
}

Result<Decrypted> frame_decrypt(FrameCipher& cipher, SharedBytes& frame)
{
    if (frame.size() < 2) {
        return Decrypted::TooShort;
    }
    if (!cipher.open_in_place(frame)) {
        return make_error(ErrorKind::Other, "decryption error");
    }
    return Decrypted::Opened;
}

} // namespace qel_common::bytes_codec
