/*
 * Builds the parts of a client's WebSocket frame: the header, the masked payload and the random
 * keys. The key written into the header must also be the one given to mask_copy, because the
 * receiver unmasks with the key it finds there.
 */
#include "websocket/client_frame.h"

#include "password_security/sodium_ready.h"

#include <sodium.h>

#include <cstring>

namespace qel_common::websocket {

std::size_t write_client_frame_header(std::span<std::uint8_t, kMaxClientHeaderBytes> out, std::uint8_t opcode,
                                      std::uint64_t payload_bytes, const MaskKey& key)
{
    // The final bit is set in every header, so no frame written here announces a continuation.
    constexpr std::uint8_t kFinal = 0x80;
    constexpr std::uint8_t kMasked = 0x80;
    out[0] = kFinal | opcode;
    std::size_t length_bytes = 0;
    // 125 fits the second byte itself; 126 becomes the marker 126 and bytes 00 7e; 65536 becomes
    // the marker 127 and eight bytes.
    if (payload_bytes < 126) {
        out[1] = kMasked | static_cast<std::uint8_t>(payload_bytes);
    } else if (payload_bytes <= 0xffff) {
        out[1] = kMasked | 126;
        length_bytes = 2;
    } else {
        out[1] = kMasked | 127;
        length_bytes = 8;
    }
    // The extended length in network byte order.
    for (std::size_t i = 0; i < length_bytes; ++i) {
        out[2 + i] = static_cast<std::uint8_t>(payload_bytes >> (8 * (length_bytes - 1 - i)));
    }
    std::memcpy(out.data() + 2 + length_bytes, key.data(), key.size());
    return 2 + length_bytes + key.size();
}

void mask_copy(std::span<const std::uint8_t> from, std::uint8_t* to, const MaskKey& key, std::uint64_t offset)
{
    // The key turned so that its first byte falls on `from[0]`, repeated to a word.
    std::array<std::uint8_t, 8> turned{};
    for (std::size_t i = 0; i < turned.size(); ++i) {
        // The offset lets a payload be masked in pieces: with a 4-byte key, a piece starting at
        // offset 5 begins with key[1].
        turned[i] = key[(offset + i) % key.size()];
    }
    std::uint64_t word_key = 0;
    std::memcpy(&word_key, turned.data(), sizeof word_key);

    // memcpy loads and stores: any alignment of either side, one move each once compiled.
    const std::uint8_t* in = from.data();
    std::size_t left = from.size();
    for (; left >= sizeof word_key; left -= sizeof word_key, in += sizeof word_key, to += sizeof word_key) {
        std::uint64_t word = 0;
        std::memcpy(&word, in, sizeof word);
        word ^= word_key;
        std::memcpy(to, &word, sizeof word);
    }
    // Whole words leave the key's phase unchanged, so the tail starts again at turned[0].
    for (std::size_t i = 0; i < left; ++i) {
        to[i] = in[i] ^ turned[i];
    }
}

MaskKey MaskKeys::next()
{
    // Keys are drawn a batch at a time, and each is handed out once before the refill.
    if (used_ == kBatch) {
        password_security::ensure_sodium();
        randombytes_buf(keys_.data(), sizeof keys_);
        used_ = 0;
    }
    return keys_[used_++];
}

} // namespace qel_common::websocket
