/*
 * Tests the frame helpers against results worked out in a simpler way: masking against a
 * byte-by-byte formula, headers against bytes written out by hand, keys by counting the distinct
 * ones. The masking tests cover the block loop, the tail after it and the key's phase at various
 * offsets. The header test runs the writer and the reader on the same expected bytes, so that a
 * mistake made alike in both would still show.
 */
#include "websocket/frame_format.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace qel_common::websocket {
namespace {

// The `i / 251` term keeps the bytes from repeating every 256, so data copied from a wrong place
// differs: byte 0 is 0, byte 256 is 1.
std::vector<std::uint8_t> pattern(std::size_t bytes)
{
    std::vector<std::uint8_t> out(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    return out;
}

TEST(FrameFormat, MaskCopyMatchesBytewiseMaskingAtEveryAlignment)
{
    const MaskKey key{0x12, 0xa5, 0x3c, 0xf0};
    std::vector<std::size_t> lengths;
    // These lengths, the empty one included, are shorter than a block and go through the tail loop
    // alone.
    for (std::size_t n = 0; n <= 17; ++n) {
        lengths.push_back(n);
    }
    // Around the 32-byte blocks, and a long one.
    for (const std::size_t n : {31u, 32u, 33u, 63u, 64u, 65u, 4099u}) {
        // 33 is one block and a tail of 1; 4099 is 128 blocks and a tail of 3.
        lengths.push_back(n);
    }
    // The spare bytes let the longest length start at any `from_at` up to 7.
    const auto source = pattern(4099 + 8);
    for (const std::size_t length : lengths) {
        // Misaligned source and target, and payload offsets at each phase of the key.
        for (std::size_t from_at = 0; from_at < 8; ++from_at) {
            for (const std::size_t to_at : {0u, 1u, 3u, 7u}) {
                // 131071 starts at the key's last byte (131071 % 4 = 3), and 1 << 33 does not fit
                // in 32 bits.
                for (const std::uint64_t offset : {0ull, 1ull, 2ull, 3ull, 4ull, 131071ull, 1ull << 33}) {
                    SCOPED_TRACE(testing::Message() << "length " << length << " from+" << from_at << " to+" << to_at
                                                    << " offset " << offset);
                    const std::span<const std::uint8_t> from(source.data() + from_at, length);
                    // 0xee marks untouched bytes. With `to_at` at most 7, at least three of them
                    // remain after the payload.
                    std::vector<std::uint8_t> target(length + 8 + 2, 0xee);
                    mask_copy(from, target.data() + to_at, key, offset);
                    for (std::size_t i = 0; i < length; ++i) {
                        ASSERT_EQ(target[to_at + i], from[i] ^ key[(offset + i) % 4]) << "byte " << i;
                    }
                    // Nothing written past either end.
                    for (std::size_t i = 0; i < to_at; ++i) {
                        ASSERT_EQ(target[i], 0xee);
                    }
                    for (std::size_t i = to_at + length; i < target.size(); ++i) {
                        ASSERT_EQ(target[i], 0xee);
                    }
                }
            }
        }
    }
}

TEST(FrameFormat, MaskingInPiecesEqualsMaskingWhole)
{
    const MaskKey key{1, 2, 3, 4};
    const auto payload = pattern(1000);
    std::vector<std::uint8_t> whole(payload.size());
    std::vector<std::uint8_t> pieces(payload.size());
    mask_copy(payload, whole.data(), key, 0);
    for (std::size_t at = 0; at < payload.size();) {
        // Pieces of 13 to 21 bytes, starting at 0, 13, 30, 46 and so on, so their starts fall on
        // different key phases. Each is shorter than a block, so the tail loop's result is
        // compared with that of the block loop, which does most of `whole`.
        const std::size_t n = std::min<std::size_t>(payload.size() - at, 13 + at % 9);
        mask_copy(std::span(payload).subspan(at, n), pieces.data() + at, key, at);
        at += n;
    }
    EXPECT_EQ(pieces, whole);
}

TEST(FrameFormat, HeadersWrittenAndReadInEveryLengthForm)
{
    const MaskKey key{0xa1, 0xb2, 0xc3, 0xd4};
    struct Case
    {
        std::uint64_t payload;
        std::optional<MaskKey> key;
        std::vector<std::uint8_t> expected;
    };
    // The lengths sit on both sides of each change of form: 125 and 126, 65535 and 65536. The
    // length 0x0102030405060708 has eight different bytes, so a wrong byte order shows.
    const Case cases[] = {
        {0, key, {0x82, 0x80, 0xa1, 0xb2, 0xc3, 0xd4}},
        {125, key, {0x82, 0x80 | 125, 0xa1, 0xb2, 0xc3, 0xd4}},
        {126, key, {0x82, 0x80 | 126, 0x00, 126, 0xa1, 0xb2, 0xc3, 0xd4}},
        {65535, key, {0x82, 0x80 | 126, 0xff, 0xff, 0xa1, 0xb2, 0xc3, 0xd4}},
        {65536, key, {0x82, 0x80 | 127, 0, 0, 0, 0, 0, 1, 0, 0, 0xa1, 0xb2, 0xc3, 0xd4}},
        {0x0102030405060708, key, {0x82, 0x80 | 127, 1, 2, 3, 4, 5, 6, 7, 8, 0xa1, 0xb2, 0xc3, 0xd4}},
        {5, std::nullopt, {0x82, 5}},
        {300, std::nullopt, {0x82, 126, 0x01, 0x2c}},
        {65536, std::nullopt, {0x82, 127, 0, 0, 0, 0, 0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.payload << (c.key ? " masked" : ""));
        std::array<std::uint8_t, kMaxHeaderBytes> out{};
        const std::size_t n = write_frame_header(out, kBinaryOpcode, c.payload, c.key);
        ASSERT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + n), c.expected);
        // Reads the hand-written bytes rather than `out`, which keeps the reader's check
        // independent of the writer.
        const auto read = read_frame_header(c.expected);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->first_byte, 0x82);
        EXPECT_EQ(read->payload_bytes, c.payload);
        EXPECT_EQ(read->key, c.key);
        EXPECT_EQ(read->header_bytes, n);
        // A header cut anywhere is not read.
        for (std::size_t cut = 0; cut < n; ++cut) {
            EXPECT_FALSE(read_frame_header(std::span(c.expected).first(cut))) << "cut at " << cut;
        }
    }
}

TEST(FrameFormat, KeysAreFreshAcrossBatches)
{
    MaskKeys keys;
    std::set<MaskKey> seen;
    // 64 is the batch size of MaskKeys, so 197 keys take three full batches and the start of a
    // fourth.
    constexpr int kKeys = 3 * 64 + 5;
    for (int i = 0; i < kKeys; ++i) {
        seen.insert(keys.next());
    }
    // Random 32-bit keys: a repeat among these few is a one-in-ten-thousand chance at most.
    EXPECT_GE(seen.size(), kKeys - 1u);
}

} // namespace
} // namespace qel_common::websocket
