/*
 * Checks the cipher against libsodium called directly, so that an error shared by sealing and
 * opening cannot hide itself. The cases cover counter values, frames that arrive out of order,
 * short or foreign frames, and key replacement. The last two compare sealing straight into a write
 * buffer with the two-step route, including what happens to the counter when a frame is refused.
 */
#include "bytes_codec/frame_cipher.h"
#include "bytes_codec/frame_codec.h"

#include "untouchable_memory.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <vector>

namespace qel_common::bytes_codec {
namespace {

using Key = std::array<std::uint8_t, kSessionKeyBytes>;

Key key_of(std::uint8_t fill)
{
    Key key;
    key.fill(fill);
    return key;
}

std::vector<std::uint8_t> text(std::string_view s)
{
    return {s.begin(), s.end()};
}

std::vector<std::uint8_t> of(const SharedBytes& bytes)
{
    return {bytes.span().begin(), bytes.span().end()};
}

// libsodium directly, with the nonce counter (8 bytes little-endian, 16 zero bytes).
std::optional<std::vector<std::uint8_t>> bare_open(const Key& key, std::uint64_t counter,
                                                   std::span<const std::uint8_t> sealed)
{
    // Builds the nonce independently of FrameCipher, so the tests pin its layout as well as the
    // round trip.
    std::array<std::uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
    for (int i = 0; i < 8; ++i) {
        nonce[i] = static_cast<std::uint8_t>(counter >> (8 * i));
    }
    // Without this check the subtraction below would wrap around for input shorter than the
    // authenticator.
    if (sealed.size() < crypto_secretbox_MACBYTES) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> plain(sealed.size() - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(plain.data(), sealed.data(), sealed.size(), nonce.data(), key.data()) != 0) {
        return std::nullopt;
    }
    return plain;
}

TEST(FrameCipher, CountersStartAtOne)
{
    const Key key = key_of(3);
    FrameCipher cipher(key);
    auto first = frame_encrypt(cipher, text("hello"));
    // An empty plaintext is still a full frame: it yields the 16-byte authenticator alone and uses
    // a counter value.
    auto second = frame_encrypt(cipher, text(""));
    EXPECT_EQ(cipher.send_counter(), 2u);
    EXPECT_EQ(first.size(), 5u + 16u);
    EXPECT_EQ(second.size(), 16u);
    EXPECT_EQ(bare_open(key, 1, first), text("hello"));
    EXPECT_EQ(bare_open(key, 2, second), text(""));
    // Nonce 0 must not open the first frame, which shows that the counter is advanced before it is
    // used.
    EXPECT_EQ(bare_open(key, 0, first), std::nullopt);
}

TEST(FrameCipher, SameTextSealsDifferently)
{
    FrameCipher cipher(key_of(1));
    // The two calls use different counter values, so equal plaintext gives different bytes
    // whichever call is evaluated first.
    EXPECT_NE(frame_encrypt(cipher, text("again")), frame_encrypt(cipher, text("again")));
}

TEST(FrameCipher, OrderMatters)
{
    struct Case
    {
        const char* name;
        bool swapped;
    };
    for (const Case c : {Case{"in order", false}, Case{"swapped", true}}) {
        SCOPED_TRACE(c.name);
        FrameCipher sender(key_of(9));
        FrameCipher receiver(key_of(9));
        auto a = SharedBytes::copy_of(frame_encrypt(sender, text("first")));
        auto b = SharedBytes::copy_of(frame_encrypt(sender, text("second")));
        if (c.swapped) {
            // After the swap the frame sealed under 2 is tried with nonce 1 and the other with
            // nonce 2, so both fail.
            std::swap(a, b);
        }
        auto ra = frame_decrypt(receiver, a);
        auto rb = frame_decrypt(receiver, b);
        EXPECT_EQ(bool(ra), !c.swapped);
        EXPECT_EQ(bool(rb), !c.swapped);
        if (!c.swapped) {
            EXPECT_EQ(of(a), text("first"));
            EXPECT_EQ(of(b), text("second"));
        } else {
            EXPECT_EQ(ra.error(), make_error(ErrorKind::Other, "decryption error"));
        }
        // The same in both cases, because a failed opening advances the counter too.
        EXPECT_EQ(receiver.receive_counter(), 2u);
    }
}

TEST(FrameCipher, ShortAndForgedFrames)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> frame;
        bool error;
        std::uint64_t counter_after;
    };
    FrameCipher other(key_of(5));
    const auto forged = frame_encrypt(other, text("not for you"));
    // The boundary lies at 2 bytes: shorter frames are dropped without moving the counter, while
    // from 2 bytes on a failure is an error and the counter reads 1. Sixteen bytes is the shortest
    // length that reaches the authenticator check.
    const Case cases[] = {
        {"empty", {}, false, 0},
        {"one byte", {0x42}, false, 0},
        {"two bytes", {1, 2}, true, 1},
        {"fifteen bytes", std::vector<std::uint8_t>(15, 7), true, 1},
        {"sixteen zero bytes", std::vector<std::uint8_t>(16, 0), true, 1},
        {"sealed under another key", {forged.begin(), forged.end()}, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameCipher cipher(key_of(6));
        auto frame = SharedBytes::copy_of(c.frame);
        auto result = frame_decrypt(cipher, frame);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), make_error(ErrorKind::Other, "decryption error"));
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(*result, Decrypted::TooShort);
        }
        // Holds for authentication failures as well, since a rejected frame is neither overwritten
        // nor truncated.
        EXPECT_EQ(of(frame), c.frame) << "the frame must be left as it was";
        EXPECT_EQ(cipher.receive_counter(), c.counter_after);
        EXPECT_EQ(cipher.send_counter(), 0u);
    }
}

TEST(FrameCipher, ReinstallRestartsAtZeroUnderTheNewKey)
{
    FrameCipher cipher(key_of(1));
    frame_encrypt(cipher, text("x"));
    // Twenty zero bytes do not authenticate, but they move the receive counter to 1, so both
    // counters are nonzero before the new key goes in.
    auto received = SharedBytes::copy_of(std::vector<std::uint8_t>(20, 0));
    (void)frame_decrypt(cipher, received);
    const Key second = key_of(2);
    cipher.install(second);
    EXPECT_EQ(cipher.send_counter(), 0u);
    EXPECT_EQ(cipher.receive_counter(), 0u);
    EXPECT_EQ(bare_open(second, 1, frame_encrypt(cipher, text("fresh"))), text("fresh"));
}

TEST(FrameCipher, SealingIntoTheWriteBufferMatchesEncryptThenEncode)
{
    // With the 16 bytes of overhead, 47 and 48 give sealed lengths 63 and 64, either side of the
    // limit for a 1-byte header. 16368 gives 16384, the first length that needs 3 bytes.
    for (const std::size_t length : {0u, 47u, 48u, 16368u, 70000u}) {
        SCOPED_TRACE(length);
        const std::vector<std::uint8_t> plain(length, 0x33);
        // Two ciphers with the same key, so both routes seal under counter 1 and their output can
        // be compared byte for byte.
        FrameCipher one_pass(key_of(4));
        FrameCipher two_steps(key_of(4));
        WriteBuffer fused;
        WriteBuffer separate;
        ASSERT_TRUE(frame_seal_encode(one_pass, false, plain, fused));
        ASSERT_TRUE(frame_encode(false, frame_encrypt(two_steps, plain), separate));
        EXPECT_TRUE(std::ranges::equal(fused.pending(), separate.pending()));
    }
}

TEST(FrameCipher, RefusedSealedFrameStillUsesItsCounter)
{
    // Sealing adds 16 bytes, which makes exactly 2^30, one more than a header can announce.
    const std::size_t size = (std::size_t{1} << 30) - 16;
    // The pages are reserved without access rights, so a read of the plaintext before the refusal
    // would crash the test.
    auto* base =
        static_cast<std::uint8_t*>(mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    FrameCipher cipher(key_of(4));
    WriteBuffer out;
    auto result = frame_seal_encode(cipher, false, {base, size}, out);
    // Released before the assertions, since a failing ASSERT returns from the test at once.
    munmap(base, size);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), make_error(ErrorKind::InvalidInput, "Overflow"));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(cipher.send_counter(), 1u);
}

} // namespace
} // namespace qel_common::bytes_codec
