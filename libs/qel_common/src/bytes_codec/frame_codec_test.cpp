/*
 * Pins down the frame format and the buffer handling of frame_encode and frame_decode. A header's
 * two lowest bits give the number of further header bytes, and the bits above them hold the
 * payload length, little-endian. Decoding answers on two levels: the outer result fails when a
 * frame is refused, the inner one is empty while more bytes are needed. Between calls the
 * FrameCodec remembers whether a header has already been taken and how long its payload is, so
 * each test keeps one codec paired with one ReadBuffer for a whole stream.
 */
#include "bytes_codec/frame_codec.h"

#include "hex.h"
#include "untouchable_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qel_common::bytes_codec {
namespace {

using testing::from_hex;

// Copies the unsent bytes into a vector, because spans have no equality operator for EXPECT_EQ to
// use.
std::vector<std::uint8_t> pending(const WriteBuffer& buffer)
{
    return {buffer.pending().begin(), buffer.pending().end()};
}

std::vector<std::uint8_t> of(const SharedBytes& bytes)
{
    return {bytes.span().begin(), bytes.span().end()};
}

// Walks both sides of each length at which the header grows by a byte. For 64 the value is 64 << 2
// | 1 = 257, or 0x0101, written low byte first as 01 01; for 16384 it is 16384 << 2 | 2 =
// 0x010002, written 02 00 01.
TEST(FrameCodec, HeaderTable)
{
    struct Case
    {
        const char* name;
        std::uint64_t length;
        const char* header;
    };
    const Case cases[] = {
        {"empty", 0, "00"},
        {"one", 1, "04"},
        {"largest one-byte", 63, "fc"},
        {"smallest two-byte", 64, "01 01"},
        {"largest two-byte", 16383, "fd ff"},
        {"smallest three-byte", 16384, "02 00 01"},
        {"largest three-byte", 4194303, "fe ff ff"},
        {"smallest four-byte", 4194304, "03 00 00 01"},
        {"largest frame", 1073741823, "ff ff ff ff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = from_hex(c.header);
        // Longer rows are only decoded, since encoding the largest frame would need a payload of
        // nearly 1 GiB.
        if (c.length <= 4194304) {
            std::vector<std::uint8_t> payload(c.length, 0x5A);
            WriteBuffer out;
            ASSERT_TRUE(frame_encode(false, payload, out));
            auto written = pending(out);
            ASSERT_EQ(written.size(), header.size() + c.length);
            EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.begin() + header.size()), header);
            EXPECT_TRUE(std::equal(payload.begin(), payload.end(), written.begin() + header.size()));
        }
        // Only the header is fed in, so the length can be read back from the codec without
        // supplying a payload. Length 0 is the exception: its frame is complete with the header
        // alone.
        FrameCodec codec;
        ReadBuffer in;
        in.append(header);
        auto decoded = frame_decode(codec, in);
        ASSERT_TRUE(decoded);
        if (c.length == 0) {
            ASSERT_TRUE(*decoded);
            EXPECT_TRUE((*decoded)->empty());
        } else {
            EXPECT_FALSE(*decoded);
            EXPECT_EQ(codec.state, FrameCodec::State::AwaitPayload);
            EXPECT_EQ(codec.pending_length, c.length);
        }
    }
}

// A payload of 2^30 bytes is one more than the 30 length bits can hold. Bytes already waiting in
// the buffer and its capacity must both come through the refusal unchanged.
TEST(FrameCodec, OverflowTouchesNothing)
{
    // 2^30 bytes of address space that fault when read, so the refusal must come first.
    testing::UntouchableMemory huge(std::size_t{1} << 30);
    ASSERT_TRUE(huge.mapped());
    WriteBuffer out;
    out.append(from_hex("aa bb"));
    const auto capacity = out.capacity();
    auto result = frame_encode(false, huge.span(), out);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), make_error(ErrorKind::InvalidInput, "Overflow"));
    EXPECT_EQ(pending(out), from_hex("aa bb"));
    EXPECT_EQ(out.capacity(), capacity);
}

// Feeds a stream piece by piece and decodes once after each piece. In the first row 15 00 is
// 0x0015 = 21: the low bits 1 announce a second header byte and 21 >> 2 gives length 5, which is
// accepted although one byte would have been enough.
TEST(FrameCodec, DecodingAcrossArrivals)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> arrivals;
        // Per arrival: the frame expected after it ("-" for nothing yet).
        std::vector<std::string> frames;
        // Bytes still unread after the last arrival; in the last row the 08 that starts another
        // frame has to stay.
        std::size_t left_in_buffer;
    };
    const Case cases[] = {
        {"non-minimal header", {"15 00 01 02 03 04 05"}, {"01 02 03 04 05"}, 0},
        {"lone two-byte header start",
         {"01", "01",
          "00000000000000000000000000000000"
          "00000000000000000000000000000000"
          "00000000000000000000000000000000"
          "00000000000000000000000000000000"},
         {"-", "-", std::string(128, '0')},
         0},
        {"header and half the payload", {"10 aa bb", "cc dd"}, {"-", "aa bb cc dd"}, 0},
        {"empty payload", {"00"}, {""}, 0},
        {"next header stays", {"04 11 08"}, {"11"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameCodec codec;
        ReadBuffer in;
        for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
            in.append(from_hex(c.arrivals[i]));
            auto decoded = frame_decode(codec, in);
            ASSERT_TRUE(decoded);
            // An empty string is a real expectation here, a frame without payload, which is why
            // "nothing yet" needs its own mark.
            if (c.frames[i] == "-") {
                EXPECT_FALSE(*decoded) << "arrival " << i;
            } else {
                ASSERT_TRUE(*decoded) << "arrival " << i;
                EXPECT_EQ(of(**decoded), from_hex(c.frames[i]));
            }
        }
        EXPECT_EQ(in.size(), c.left_in_buffer);
    }
}

// The low bits of 01 ask for a second header byte. Until it arrives the first must stay in the
// buffer, because the codec has no place for half a header.
TEST(FrameCodec, LoneHeaderByteConsumesNothing)
{
    FrameCodec codec;
    ReadBuffer in;
    in.append(from_hex("01"));
    auto decoded = frame_decode(codec, in);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(*decoded);
    EXPECT_EQ(in.size(), 1u);
    EXPECT_EQ(codec.state, FrameCodec::State::AwaitHeader);
}

// 10 is 16, so the low bits are 0 and the length is 16 >> 2 = 4. Once the header is consumed,
// pending_length is the only record of that length, and a codec replaced at this point would read
// aa as a header.
TEST(FrameCodec, HalfPayloadLeavesTheHeaderConsumed)
{
    FrameCodec codec;
    ReadBuffer in;
    in.append(from_hex("10 aa bb"));
    ASSERT_FALSE(*frame_decode(codec, in));
    EXPECT_EQ(codec.state, FrameCodec::State::AwaitPayload);
    EXPECT_EQ(codec.pending_length, 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(in.bytes().begin(), in.bytes().end()), from_hex("aa bb"));
}

// 08 announces two bytes and 04 announces one. The third call finds the buffer drained and must
// report that more is needed, not an error.
TEST(FrameCodec, TwoFramesOneBufferComeOutInOrder)
{
    FrameCodec codec;
    ReadBuffer in;
    in.append(from_hex("08 01 02 04 03"));
    auto first = frame_decode(codec, in);
    auto second = frame_decode(codec, in);
    auto third = frame_decode(codec, in);
    ASSERT_TRUE(first && *first && second && *second && third);
    EXPECT_EQ(of(**first), from_hex("01 02"));
    EXPECT_EQ(of(**second), from_hex("03"));
    EXPECT_FALSE(*third);
}

TEST(FrameCodec, LargeAnnouncementReservesOnlyAStep)
{
    FrameCodec codec;
    ReadBuffer in;
    // 10,000,000 << 2 | 3, little-endian, then 100 payload bytes.
    const std::uint32_t header = (10000000u << 2) | 3u;
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(header), static_cast<std::uint8_t>(header >> 8),
                                       static_cast<std::uint8_t>(header >> 16),
                                       static_cast<std::uint8_t>(header >> 24)};
    bytes.resize(bytes.size() + 100, 7);
    in.append(bytes);
    ASSERT_FALSE(*frame_decode(codec, in));
    // The buffer has to offer a full growth step of 262,144 bytes, while a capacity below 1 MiB
    // shows that the announced 10,000,000 were not reserved at once.
    EXPECT_GE(in.spare(), 262144u);
    EXPECT_LT(in.capacity(), 1024u * 1024u);
}

// The header ff ff ff ff announces 1,073,741,823 bytes. At most 2000 * 1000 = 2,000,000 arrive, so
// no call can complete the frame and the capacity check runs on each turn.
TEST(FrameCodec, ForgedLengthThenATrickleStaysCloseToTheBytesReceived)
{
    FrameCodec codec;
    ReadBuffer in;
    in.append(from_hex("ff ff ff ff"));
    std::size_t received = 0;
    for (int i = 0; i < 2000; ++i) {
        // Without spare room the chunk would be 0 bytes long and the stream would stop moving;
        // asking for a single byte leaves the size of the growth to ReadBuffer.
        if (in.spare() == 0) {
            in.reserve(1);
        }
        const std::size_t chunk = std::min<std::size_t>(1000, in.spare());
        std::memset(in.free_room().data(), 1, chunk);
        in.commit(chunk);
        received += chunk;
        ASSERT_FALSE(*frame_decode(codec, in));
        ASSERT_LE(in.capacity(), received + 262144) << "after " << received << " bytes";
    }
}

// The limit is inclusive. Length 100 gives the header 100 << 2 | 1 = 401 = 0x0191, sent as 91 01,
// and 101 gives 0x0195, sent as 95 01.
TEST(FrameCodec, MaximumLength)
{
    struct Case
    {
        const char* name;
        std::uint64_t announced;
        bool accepted;
    };
    const Case cases[] = {
        {"at the maximum", 100, true},
        {"one above", 101, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameCodec codec;
        codec.max_frame_length = 100;
        ReadBuffer in;
        const auto header = static_cast<std::uint16_t>((c.announced << 2) | 1);
        in.append(std::vector<std::uint8_t>{static_cast<std::uint8_t>(header), static_cast<std::uint8_t>(header >> 8)});
        in.append(std::vector<std::uint8_t>(c.announced, 9));
        auto decoded = frame_decode(codec, in);
        if (c.accepted) {
            ASSERT_TRUE(decoded && *decoded);
            EXPECT_EQ((*decoded)->size(), c.announced);
        } else {
            ASSERT_FALSE(decoded);
            EXPECT_EQ(decoded.error(), make_error(ErrorKind::InvalidData, "Too big packet"));
            // Nothing is consumed on refusal: all 103 bytes remain and the state does not advance,
            // so decoding again meets the same header.
            EXPECT_EQ(in.size(), 2 + c.announced) << "the header must stay";
            EXPECT_EQ(codec.state, FrameCodec::State::AwaitHeader);
        }
    }
}

// frame_encode is given no codec, so a maximum cannot reach it. 200 bytes need a two-byte header,
// hence 202.
TEST(FrameCodec, EncoderIgnoresTheMaximum)
{
    WriteBuffer out;
    ASSERT_TRUE(frame_encode(false, std::vector<std::uint8_t>(200, 1), out));
    EXPECT_EQ(out.size(), 202u);
}

// In raw mode there are no headers in either direction: whatever is buffered comes out as one
// piece. The leading 03 would otherwise announce a four-byte header, so it shows that the bytes
// are not interpreted.
TEST(FrameCodec, RawMode)
{
    FrameCodec codec;
    codec.raw = true;
    ReadBuffer in;
    ASSERT_FALSE(*frame_decode(codec, in));
    in.append(from_hex("03 ff 00 07"));
    auto decoded = frame_decode(codec, in);
    ASSERT_TRUE(decoded && *decoded);
    EXPECT_EQ(of(**decoded), from_hex("03 ff 00 07"));
    EXPECT_TRUE(in.empty());

    WriteBuffer out;
    ASSERT_TRUE(frame_encode(true, from_hex("03 ff"), out));
    EXPECT_EQ(pending(out), from_hex("03 ff"));
}

// A frame of 4 MiB must be handed out as a view of the read buffer's own storage and not as a
// copy.
TEST(FrameCodec, LargeFrameLiesInTheReadBuffersStorage)
{
    constexpr std::size_t kLength = 4 * 1024 * 1024;
    std::vector<std::uint8_t> payload(kLength);
    for (std::size_t i = 0; i < kLength; ++i) {
        // Neighbouring bytes differ by 31 and the pattern repeats only every 256 bytes, so a
        // payload shifted by a few bytes would not compare equal.
        payload[i] = static_cast<std::uint8_t>(i * 31);
    }
    WriteBuffer encoded;
    ASSERT_TRUE(frame_encode(false, payload, encoded));
    FrameCodec codec;
    ReadBuffer in;
    in.append(encoded.pending());
    auto decoded = frame_decode(codec, in);
    ASSERT_TRUE(decoded && *decoded);
    EXPECT_TRUE(in.shares_storage(**decoded));
    EXPECT_EQ(of(**decoded), payload);
}

// The 16-byte buffer cannot take 1000 more bytes, so it has to move to new storage while the first
// frame still points into the old one.
TEST(FrameCodec, SplitFramesSurviveLaterArrivals)
{
    FrameCodec codec;
    ReadBuffer in(16);
    in.append(from_hex("08 01 02"));
    auto first = frame_decode(codec, in);
    ASSERT_TRUE(first && *first);
    // Growing and refilling must not disturb the frame already handed out.
    in.append(std::vector<std::uint8_t>(1000, 0xEE));
    EXPECT_EQ(of(**first), from_hex("01 02"));
}

} // namespace
} // namespace qel_common::bytes_codec
