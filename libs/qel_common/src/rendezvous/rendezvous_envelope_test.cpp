/*
 * Checks the rendezvous envelope codec with bytes laid out by hand, in both directions. Tables
 * pair an envelope with the exact hex it is written as, or an input with the value read and the
 * bytes written back, and small helpers turn hex and text into the types the codec and messages
 * take. Further tests cover refused input, the nesting limit, a round trip of arms 6 to 29,
 * storage shared between a frame and the fields parsed from it, and the copying of long bodies.
 * The last one checks the text given for a NAT type.
 */
#include "bytes_codec/read_buffer.h"
#include "rendezvous/envelope_codec.h"
#include "rendezvous/nat_type.h"

#include "hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace qel_common::rendezvous {
namespace {

using testing::from_hex;
using testing::to_hex;

// Copies decoded hex into the type the message fields are built from; the reading cases use it for
// the raw unknown bytes they expect.
Bytes hex_bytes(std::string_view hex)
{
    const auto bytes = from_hex(hex);
    return Bytes(bytes.begin(), bytes.end());
}

Bytes bytes_of(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

std::string written_hex(const RendezvousEnvelope& envelope)
{
    return to_hex(rendezvous_message_write(envelope));
}

// A failed parse is recorded without ending the test, and an empty envelope is returned so the
// caller's own checks still run.
RendezvousEnvelope parsed(std::string_view hex)
{
    auto result = rendezvous_message_parse(from_hex(hex));
    // The streamed text is evaluated only when the check fails, so error() is not called on a
    // success.
    EXPECT_TRUE(result) << hex << ": " << result.error().text;
    return result ? std::move(*result) : RendezvousEnvelope{};
}

TEST(RendezvousEnvelope, WrittenForms)
{
    KeyExchangeKeys offer;
    // Entries of 2 + 32 and 2 + 48 bytes give the length 84 (0x54) in the expected form; the arm's
    // key is 25 << 3 | 2 = 202, as a varint ca 01.
    offer.keys = {Bytes(32, 0x11), Bytes(48, 0x22)};
    EnvelopeArm11 arm11_int;
    arm11_int.f12 = "z";
    // A chosen oneof member is written even at its default, unlike a plain field: 28 00 is field 5
    // with value 0, and it follows field 12's 62 01 7a.
    arm11_int.f5_f6.emplace<1>(0);
    EnvelopeArm11 arm11_bool;
    arm11_bool.f12 = "z";
    arm11_bool.f5_f6.emplace<2>(false);
    EnvelopeArm11 arm11_unset;
    arm11_unset.f12 = "z";
    ServerListUpdate list;
    // List entries are written even when empty, here as 12 00; dropping one would change the
    // length of the list read back.
    list.servers = {"a", ""};
    EnvelopeArm06 negative;
    // A negative int32 is sign-extended to 64 bits, so -1 takes ten varint bytes; with its key
    // that makes the length 11 (0x0b).
    negative.f2 = -1;
    NatProbeReply reply;
    // Presence alone gets an optional message written: the empty list becomes 12 00 and is read
    // back as present.
    reply.server_list.emplace();
    struct Case
    {
        const char* name;
        RendezvousEnvelope envelope;
        std::string hex;
    };
    // No arm gives no bytes at all, while an arm whose fields are all at their defaults still has
    // its key and a zero length: 20 << 3 | 2 = 162 gives a2 01, then 00.
    const Case cases[] = {
        {"no arm", {}, ""},
        {"probe with serial 0", RendezvousEnvelope::with<kNatProbeRequestArm>(NatProbeRequest{}), "a2 01 00"},
        {"probe with serial 5", RendezvousEnvelope::with<kNatProbeRequestArm>(NatProbeRequest{5, {}}),
         "a2 01 02 08 05"},
        {"key exchange answer", RendezvousEnvelope::with<kKeyExchangeKeysArm>(offer),
         "ca 01 54 0a 20 " + to_hex(Bytes(32, 0x11)) + " 0a 30 " + to_hex(Bytes(48, 0x22))},
        {"inner oneof int 0 after field 12", RendezvousEnvelope::with<11>(arm11_int), "5a 05 62 01 7a 28 00"},
        {"inner oneof false after field 12", RendezvousEnvelope::with<11>(arm11_bool), "5a 05 62 01 7a 30 00"},
        {"inner oneof unset", RendezvousEnvelope::with<11>(arm11_unset), "5a 03 62 01 7a"},
        {"empty second entry", RendezvousEnvelope::with<kServerListUpdateArm>(list), "72 05 12 01 61 12 00"},
        {"negative int32 in 10 bytes", RendezvousEnvelope::with<6>(negative), "32 0b 10 ff ff ff ff ff ff ff ff ff 01"},
        {"empty nested message present", RendezvousEnvelope::with<kNatProbeReplyArm>(reply), "aa 01 02 12 00"},
        {"arm 26 shares arm 17's form", RendezvousEnvelope::with<26>(EnvelopeArm17{"hi", {}}), "d2 01 04 0a 02 68 69"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written_hex(c.envelope), c.hex);
        auto back = rendezvous_message_parse(from_hex(c.hex));
        ASSERT_TRUE(back) << back.error().text;
        EXPECT_EQ(*back, c.envelope);
    }
}

// Some inputs are valid but not in the form our writer uses, so each case states the value read
// and the bytes written back separately.
TEST(RendezvousEnvelope, ReadingRules)
{
    struct Case
    {
        const char* name;
        std::string in;
        RendezvousEnvelope want;
        // How it is written back.
        std::string out;
    };
    EnvelopeArm07 arm7;
    arm7.f2 = true;
    // Field 1 is unknown to arm 7, so its key and value are kept raw and written after the known
    // fields: 08 01 10 05 comes back as 10 01 08 01, the bool's 5 having become 1.
    arm7.unknown = hex_bytes("08 01");
    // In the group case, 13 opens group 2 and 14 closes it; the 08 01 between them goes with the
    // group, and 08 02 sets the serial, so six payload bytes shrink to two. Other unknown fields
    // keep their bytes, key included. A nested message read again starts empty, which is why the
    // serial 3 of the first copy is gone.
    const Case cases[] = {
        {"zero bytes are an armless envelope", "", {}, ""},
        {"the last arm wins", "a2 01 02 08 05 aa 01 02 08 07",
         RendezvousEnvelope::with<kNatProbeReplyArm>(NatProbeReply{7, {}, {}}), "aa 01 02 08 07"},
        {"arm 6 as a varint is unknown", "30 01", RendezvousEnvelope{{}, hex_bytes("30 01")}, "30 01"},
        {"arm 7's field 1 goes back after field 2", "3a 04 08 01 10 05", RendezvousEnvelope::with<7>(arm7),
         "3a 04 10 01 08 01"},
        {"-1 from 10 bytes", "a2 01 0b 08 ff ff ff ff ff ff ff ff ff 01",
         RendezvousEnvelope::with<kNatProbeRequestArm>(NatProbeRequest{-1, {}}),
         "a2 01 0b 08 ff ff ff ff ff ff ff ff ff 01"},
        {"a nested message read twice is replaced", "aa 01 09 12 02 08 03 12 03 12 01 62",
         RendezvousEnvelope::with<kNatProbeReplyArm>(NatProbeReply{0, ServerListUpdate{0, {"b"}, {}}, {}}),
         "aa 01 05 12 03 12 01 62"},
        {"a group is skipped", "a2 01 06 13 08 01 14 08 02",
         RendezvousEnvelope::with<kNatProbeRequestArm>(NatProbeRequest{2, {}}), "a2 01 02 08 02"},
        {"a known number with another wire type is unknown", "a2 01 02 0a 00",
         RendezvousEnvelope::with<kNatProbeRequestArm>(NatProbeRequest{0, hex_bytes("0a 00")}), "a2 01 02 0a 00"},
        {"fixed-width unknowns kept", "a2 01 0e 0d 01 02 03 04 09 01 02 03 04 05 06 07 08",
         RendezvousEnvelope::with<kNatProbeRequestArm>(
             NatProbeRequest{0, hex_bytes("0d 01 02 03 04 09 01 02 03 04 05 06 07 08")}),
         "a2 01 0e 0d 01 02 03 04 09 01 02 03 04 05 06 07 08"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto envelope = parsed(c.in);
        EXPECT_EQ(envelope, c.want);
        EXPECT_EQ(written_hex(envelope), c.out);
    }
}

// Opens and then closes field 1 as a group, one byte each way: 0b is 1 << 3 | 3 and 0c is 1 << 3 |
// 4. Two levels give 0b 0b 0c 0c.
std::string nested_groups(int levels)
{
    std::string hex;
    for (int i = 0; i < levels; ++i) {
        hex += "0b ";
    }
    for (int i = 0; i < levels; ++i) {
        hex += "0c ";
    }
    return hex;
}

TEST(RendezvousEnvelope, ParseErrors)
{
    struct Case
    {
        const char* name;
        std::string in;
    };
    // The first value is 8 << 28 = 2147483648, one above the int32 maximum. The second is
    // -4294967297, whose low 32 bits equal those of -1, so plain truncation would let it through
    // as a believable value. The mismatched pair opens group 1 (0b) and closes group 2 (14).
    const Case cases[] = {
        {"int32 above the range", "a2 01 06 08 80 80 80 80 08"},
        {"int32 below the range", "a2 01 0b 08 ff ff ff ff ef ff ff ff ff 01"},
        {"invalid UTF-8 in text", "d2 01 03 0a 01 ff"},
        {"invalid UTF-8 deep inside", "aa 01 05 12 03 12 01 c0"},
        {"101 nested groups", nested_groups(101)},
        {"a lone end-group", "0c"},
        {"an end-group inside a member", "a2 01 01 0c"},
        {"mismatched group end", "0b 14"},
        {"unterminated group", "0b 08 01"},
        {"varint over 10 bytes", "a2 01 0b 08 ff ff ff ff ff ff ff ff ff ff 01"},
        {"key beyond 32 bits", "80 80 80 80 10 00"},
        {"field number 0", "00 00"},
        {"wire type 6", "0e"},
        {"wire type 7", "0f"},
        {"length past the end", "a2 01 05 08 01"},
        {"input ends inside a key", "a2"},
        {"input ends inside a value", "a2 01 02 08"},
        {"fixed value cut short", "0d 01 02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = rendezvous_message_parse(from_hex(c.in));
        ASSERT_FALSE(result);
        // Input that is cut short is reported as invalid data too, not as an unexpected end of
        // file.
        EXPECT_EQ(result.error().kind, ErrorKind::InvalidData);
    }
}

TEST(RendezvousEnvelope, HundredNestedGroupsAreTheLimit)
{
    EXPECT_TRUE(rendezvous_message_parse(from_hex(nested_groups(100))));
    // The member is a level of its own.
    EXPECT_FALSE(rendezvous_message_parse(from_hex("a2 01 c8 01 " + nested_groups(100))));
    // The lengths are two bytes per group: c8 01 is 200 for 100 groups, c6 01 is 198 for 99. With
    // the member's own level that makes 101, refused, and 100, accepted.
    EXPECT_TRUE(rendezvous_message_parse(from_hex("a2 01 c6 01 " + nested_groups(99))));
}

TEST(RendezvousEnvelope, NonZeroBoolIsTrue)
{
    // Arm 7 with field 2 set to 5; the value collapses to true, so it is written back as 1 and the
    // output differs from the input.
    const auto envelope = parsed("3a 02 10 05");
    // Ends the test before the dereference below; a failed parse would also land here, as the
    // empty envelope has no arm 7.
    ASSERT_NE(envelope.get_if<7>(), nullptr);
    EXPECT_TRUE(envelope.get_if<7>()->f2);
    EXPECT_EQ(written_hex(envelope), "3a 02 10 01");
}

// Every arm with every field away from its default survives a write and a read.
TEST(RendezvousEnvelope, EveryArmRoundTrips)
{
    // These initialisers are positional, so a member added or moved in a struct changes which
    // field a value lands in.
    EnvelopeArm08 a8{"a", -2, "b", 3, "c", "d", 4, true, 5, bytes_of("e"), "f", "g", {}};
    EnvelopeArm09 a9{bytes_of("a"),          "b", 1, -1, true, 2, bytes_of("c"), EnvelopeInt64Value{-7, {}},
                     EnvelopeArm17{"d", {}}, "e", {}};
    EnvelopeArm11 a11{bytes_of("a"), bytes_of("b"), 1, "c", {}, "d", 2, true, 3, bytes_of("e"), "f", {}};
    // The braces above leave the oneof unset; alternative 2 is the bool one, as in the written
    // forms.
    a11.f5_f6.emplace<2>(true);
    EnvelopeArm12 a12{bytes_of("a"), "b", bytes_of("c"), EnvelopeInt64Value{INT64_MIN, {}}, EnvelopeArm17{}, {}};
    EnvelopeArm18 a18{
        "a", "b", bytes_of("c"), "d", true, "e", 7, "f", EnvelopeInt64Value{1, {}}, EnvelopeArm17{"g", {}}, "h", {}};
    EnvelopeArm19 a19{bytes_of("a"), "b", "c", {}, "d", "e", 9, bytes_of("f"), 11, "g", {}};
    a19.f4_f5.emplace<2>(bytes_of("x"));
    // The second header has an empty name and value and must still come back as an entry of its
    // own.
    TcpProxyRequest request{
        "POST", "/api/x?y=1", {HeaderEntry{"A", "1", {}}, HeaderEntry{"", "", {}}}, bytes_of("body"), {}};
    TcpProxyResponse response{200, {HeaderEntry{"B", "2", {}}}, bytes_of("ok"), "why", {}};
    // The values include both ends of int32 and the lowest int64, and arm 24's 300 bytes need a
    // two-byte length, ac 02.
    const std::vector<RendezvousEnvelope> all = {
        RendezvousEnvelope::with<6>(EnvelopeArm06{"a", INT32_MIN, {}}),
        RendezvousEnvelope::with<7>(EnvelopeArm07{true, {}}),
        RendezvousEnvelope::with<8>(a8),
        RendezvousEnvelope::with<9>(a9),
        RendezvousEnvelope::with<10>(EnvelopeArm10{bytes_of("a"), "b", "c", 1, "d", 2, bytes_of("e"), "f", {}}),
        RendezvousEnvelope::with<11>(a11),
        RendezvousEnvelope::with<12>(a12),
        RendezvousEnvelope::with<13>(EnvelopeArm13{bytes_of("a"), bytes_of("b"), "c", "d", "e", bytes_of("f"), {}}),
        RendezvousEnvelope::with<14>(ServerListUpdate{3, {"x:1", "y:2"}, {}}),
        RendezvousEnvelope::with<15>(EnvelopeArm15{"a", bytes_of("b"), bytes_of("c"), "d", true, {}}),
        RendezvousEnvelope::with<16>(EnvelopeArm16{INT32_MAX, -5, {}}),
        RendezvousEnvelope::with<17>(EnvelopeArm17{"ü", {}}),
        RendezvousEnvelope::with<18>(a18),
        RendezvousEnvelope::with<19>(a19),
        RendezvousEnvelope::with<20>(NatProbeRequest{42, {}}),
        RendezvousEnvelope::with<21>(NatProbeReply{21116, ServerListUpdate{9, {"s1", "s2"}, {}}, {}}),
        RendezvousEnvelope::with<22>(EnvelopeArm22{"1", "2", "3", "4", "5", "6", "7", {}}),
        RendezvousEnvelope::with<23>(EnvelopeArm23{"a", {"b", "", "c"}, {}}),
        RendezvousEnvelope::with<24>(EnvelopeArm24{Bytes(300, 0xFE), {}}),
        RendezvousEnvelope::with<25>(KeyExchangeKeys{{Bytes(96, 1)}, {}}),
        RendezvousEnvelope::with<26>(EnvelopeArm17{"twenty-six", {}}),
        RendezvousEnvelope::with<27>(request),
        RendezvousEnvelope::with<28>(response),
        RendezvousEnvelope::with<29>(EnvelopeArm29{"a", bytes_of("b"), "c", "d", {}}),
    };
    // Arms 6 to 29 make 24 entries; raise the number when an arm is added to the list.
    ASSERT_EQ(all.size(), 24u);
    for (const auto& envelope : all) {
        SCOPED_TRACE(envelope.arm_field());
        const auto bytes = rendezvous_message_write(envelope);
        auto back = rendezvous_message_parse(bytes);
        ASSERT_TRUE(back) << back.error().text;
        EXPECT_EQ(*back, envelope);
        // Arms 17 and 26 carry the same struct, so the number is compared as well as the contents.
        EXPECT_EQ(back->arm_field(), envelope.arm_field());
        EXPECT_EQ(rendezvous_message_write(*back), bytes);
    }
}

TEST(RendezvousEnvelope, BytesFieldsOfAFramePointIntoItsStorage)
{
    TcpProxyRequest request{"POST", "/a", {{"Host", "h", {}}}, Bytes(5000, 'b'), {}};
    bytes_codec::ReadBuffer buffer;
    buffer.append(rendezvous_message_write(RendezvousEnvelope::with<kTcpProxyRequestArm>(request)));
    auto frame = buffer.split_front(buffer.size());
    // Noted before the frame is moved into the parser, to be compared with where the parsed body
    // points.
    const void* storage = frame.storage();

    auto envelope = rendezvous_message_parse(std::move(frame));
    ASSERT_TRUE(envelope);
    const auto* body = &envelope->get_if<kTcpProxyRequestArm>()->body;
    EXPECT_EQ(body->storage(), storage);
    // The buffer cannot reuse storage a parsed field still points into.
    buffer.append(Bytes(20000, 'x'));
    // Emptying the buffer and filling it again invites it to recycle old storage; if it did so
    // while the body still pointed there, x or y bytes would replace the b's.
    buffer.consume(buffer.size());
    buffer.append(Bytes(100, 'y'));
    EXPECT_EQ(*envelope->get_if<kTcpProxyRequestArm>(), request);

    const auto encoded = rendezvous_message_write(*envelope);
    auto copied = rendezvous_message_parse(encoded);
    ASSERT_TRUE(copied);
    // A body parsed from a separate encoding lives elsewhere yet compares equal: equality goes by
    // content, not by address.
    EXPECT_NE(copied->get_if<kTcpProxyRequestArm>()->body.storage(), storage);
    EXPECT_EQ(*copied, *envelope);
}

// Long bodies are copied by a loop of our own into an aligned output: every source alignment,
// every output alignment (moved by the method's length) and the odd tails must come out exact.
TEST(RendezvousEnvelope, LongBodiesAreWrittenExactlyAtEveryAlignment)
{
    const std::size_t largest = 4096 + 64 + 63;
    // The extra 64 bytes leave room for the largest offset: 63 + 4223 = 4286 of 4287 bytes.
    auto storage = std::make_shared<Bytes>(largest + 64);
    // i * 7 alone repeats every 256 bytes; adding i / 251 makes bytes 256 apart differ, so a block
    // copied from the wrong place shows up.
    for (std::size_t i = 0; i < storage->size(); ++i) {
        (*storage)[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    for (const std::size_t size : {std::size_t{4097}, std::size_t{4096 + 64}, largest}) {
        for (std::size_t source_offset = 0; source_offset < 64; ++source_offset) {
            for (std::size_t method_length = 0; method_length < 64; ++method_length) {
                TcpProxyRequest request;
                // From length 1 on, each further character moves the body one byte along the
                // output; an empty method is left out, key and length included.
                request.method = std::string(method_length, 'M');
                request.body = SharedSlice(storage, storage->data() + source_offset, size);
                const auto bytes = rendezvous_message_write(RendezvousEnvelope::with<kTcpProxyRequestArm>(request));
                // Keeps the iterator arithmetic below inside the output.
                ASSERT_GE(bytes.size(), size);
                ASSERT_TRUE(
                    std::equal(bytes.end() - static_cast<std::ptrdiff_t>(size), bytes.end(), request.body.data()))
                    << "size " << size << ", source offset " << source_offset << ", method " << method_length;
            }
        }
    }
}

TEST(RendezvousEnvelope, NatTypeNames)
{
    struct Case
    {
        NatType type;
        const char* text;
    };
    // The enum's underlying type is fixed, so casting 7 or -1 to it is well defined.
    const Case cases[] = {
        {NatType::UnknownNat, "UNKNOWN_NAT"}, {NatType::Asymmetric, "ASYMMETRIC"}, {NatType::Symmetric, "SYMMETRIC"},
        {static_cast<NatType>(7), "7"},       {static_cast<NatType>(-1), "-1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_string(c.type), c.text);
    }
}

} // namespace
} // namespace qel_common::rendezvous
