#pragma once

// Per-connection secret-box sealing of frames (XSalsa20-Poly1305, libsodium's combined form:
// the 16-byte authenticator, then the ciphertext).
//
// Weakness kept for the rendezvous server, which speaks it: one session key serves both
// directions and the nonce is only the frame counter (8 bytes little-endian, then 16 zero bytes),
// first value 1, so frame n of each direction is sealed under the same key and nonce. No new
// channel may use this cipher.

#include "bytes_codec/bytes.h"
#include "result.h"

#include <array>
#include <cstdint>
#include <span>

namespace qel_common::bytes_codec {

inline constexpr std::size_t kSessionKeyBytes = 32;
inline constexpr std::size_t kSealOverhead = 16;

class FrameCipher
{
public:
    explicit FrameCipher(std::span<const std::uint8_t, kSessionKeyBytes> key);
    ~FrameCipher();
    FrameCipher(const FrameCipher&) = delete;
    FrameCipher& operator=(const FrameCipher&) = delete;
    FrameCipher(FrameCipher&& other) noexcept;
    FrameCipher& operator=(FrameCipher&& other) noexcept;

    // Wipes the old key; both counters start again from 0.
    void install(std::span<const std::uint8_t, kSessionKeyBytes> key);

    std::uint64_t send_counter() const { return send_counter_; }
    std::uint64_t receive_counter() const { return receive_counter_; }

    Bytes seal(std::span<const std::uint8_t> plaintext);
    // Seals into `out`, which has room for plaintext length + 16 bytes.
    void seal_into(std::span<const std::uint8_t> plaintext, std::uint8_t* out);
    // Uses up one send counter value without sealing anything.
    void burn_send_counter() { ++send_counter_; }
    bool open_in_place(SharedBytes& frame);

private:
    std::array<std::uint8_t, kSessionKeyBytes> key_{};
    std::uint64_t send_counter_ = 0;
    std::uint64_t receive_counter_ = 0;
};

enum class Decrypted
{
    // The frame now holds the plaintext.
    Opened,
    // 0 or 1 bytes: too short to be sealed; the caller drops it, no counter moves.
    TooShort,
};

// Advances send_counter and seals under it: plaintext length + 16 bytes. Cannot fail.
Bytes frame_encrypt(FrameCipher& cipher, std::span<const std::uint8_t> plaintext);

// Advances receive_counter (frames of 2 bytes or more) and opens the frame in place, 16 bytes
// shorter. "decryption error" (Other) for 2 to 15 bytes or a bad authenticator: the frame is left
// as it was and the counter stays advanced.
Result<Decrypted> frame_decrypt(FrameCipher& cipher, SharedBytes& frame);

} // namespace qel_common::bytes_codec
