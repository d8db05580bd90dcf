/*
 * Encodes and decodes WebSocket frame headers, masks payloads and hands out masking keys. The
 * writer and the reader share one rule for the size of the extended length, so both place the key
 * at the same position. Masking keeps no state between calls: a payload may be masked in pieces if
 * each call is given its piece's offset. The key source does keep state, a batch and a position in
 * it, and takes no lock, so calls on one object must not overlap.
 */
#include "websocket/frame_format.h"

#include "password_security/sodium_ready.h"

#include <sodium.h>

#include <cstring>

namespace qel_common::websocket {

namespace {

constexpr std::uint8_t kFinal = 0x80;
constexpr std::uint8_t kMasked = 0x80;
constexpr std::uint8_t kTwoByteLength = 126;
constexpr std::uint8_t kEightByteLength = 127;

// Takes the second header byte without its mask bit. A field below 126 is the payload length
// itself and needs no further bytes.
std::size_t length_bytes_of(std::uint8_t length_field)
{
    return length_field == kTwoByteLength ? 2 : length_field == kEightByteLength ? 8 : 0;
}

} // namespace

// The longest form is 2 + 8 + 4 = 14 bytes, which the fixed size of `out` holds. The opcode is
// ORed in as it is, so it must stay within the low four bits.
std::size_t write_frame_header(std::span<std::uint8_t, kMaxHeaderBytes> out, std::uint8_t opcode,
                               std::uint64_t payload_bytes, const std::optional<MaskKey>& key)
{
    out[0] = kFinal | opcode;
    // The shortest form that fits: 125 stays in this byte, 126 to 65535 take two more bytes, 65536
    // and up take eight.
    const std::uint8_t length_field = payload_bytes < kTwoByteLength ? static_cast<std::uint8_t>(payload_bytes)
                                      : payload_bytes <= 0xffff      ? kTwoByteLength
                                                                     : kEightByteLength;
    out[1] = (key ? kMasked : 0) | length_field;
    const std::size_t length_bytes = length_bytes_of(length_field);
    // The extended length in network byte order.
    for (std::size_t i = 0; i < length_bytes; ++i) {
        // For 300 (0x012c) in two bytes, the shift is 8 and then 0, which gives 0x01 and 0x2c.
        out[2 + i] = static_cast<std::uint8_t>(payload_bytes >> (8 * (length_bytes - 1 - i)));
    }
    if (!key) {
        return 2 + length_bytes;
    }
    std::memcpy(out.data() + 2 + length_bytes, key->data(), key->size());
    return 2 + length_bytes + key->size();
}

std::optional<FrameHeader> read_frame_header(std::span<const std::uint8_t> bytes)
{
    // The second byte decides how long the header is, so nothing can be sized before both are
    // there.
    if (bytes.size() < 2) {
        return std::nullopt;
    }
    const auto length_field = static_cast<std::uint8_t>(bytes[1] & 0x7f);
    const std::size_t length_bytes = length_bytes_of(length_field);
    const bool masked = (bytes[1] & kMasked) != 0;
    FrameHeader header{bytes[0], length_field, std::nullopt, 2 + length_bytes + (masked ? sizeof(MaskKey) : 0)};
    if (bytes.size() < header.header_bytes) {
        return std::nullopt;
    }
    // The length field was only a marker here, so it is replaced by the extended length, highest
    // byte first.
    if (length_bytes) {
        header.payload_bytes = 0;
        for (std::size_t i = 0; i < length_bytes; ++i) {
            header.payload_bytes = header.payload_bytes << 8 | bytes[2 + i];
        }
    }
    if (masked) {
        header.key.emplace();
        std::memcpy(header.key->data(), bytes.data() + 2 + length_bytes, sizeof(MaskKey));
    }
    return header;
}

void mask_copy(std::span<const std::uint8_t> from, std::uint8_t* to, const MaskKey& key, std::uint64_t offset)
{
    // The key turned so that its first byte falls on `from[0]`, repeated to a word.
    std::array<std::uint8_t, 8> turned{};
    for (std::size_t i = 0; i < turned.size(); ++i) {
        // With offset 5 the word holds key bytes 1, 2, 3, 0, 1, 2, 3, 0.
        turned[i] = key[(offset + i) % key.size()];
    }
    std::uint64_t word_key = 0;
    // Copied as bytes, like the payload words below, so the XOR pairs the same bytes in either
    // byte order of the machine.
    std::memcpy(&word_key, turned.data(), sizeof word_key);

    // Blocks of four words, which the compiler turns into vector moves and XORs; memcpy loads
    // and stores take either side at any alignment.
    constexpr std::size_t kBlockBytes = 4 * sizeof word_key;
    const std::uint8_t* in = from.data();
    std::size_t left = from.size();
    for (; left >= kBlockBytes; left -= kBlockBytes, in += kBlockBytes, to += kBlockBytes) {
        // The whole block is read into a local before any of it is written, which lets `to` be
        // `from` itself.
        std::array<std::uint64_t, kBlockBytes / sizeof word_key> words{};
        std::memcpy(words.data(), in, kBlockBytes);
        for (auto& word : words) {
            word ^= word_key;
        }
        std::memcpy(to, words.data(), kBlockBytes);
    }
    // The block is a multiple of the key, so the tail starts at the key's phase of `from[0]`.
    for (std::size_t i = 0; i < left; ++i) {
        to[i] = in[i] ^ turned[i % key.size()];
    }
}

MaskKey MaskKeys::next()
{
    // `used_` starts at kBatch, so the first call fills the batch too. Sodium has to be
    // initialised before its random source is used.
    if (used_ == kBatch) {
        password_security::ensure_sodium();
        randombytes_buf(keys_.data(), sizeof keys_);
        used_ = 0;
    }
    return keys_[used_++];
}

} // namespace qel_common::websocket
