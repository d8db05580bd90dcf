// Our envelope codec against Debian's python3-protobuf and protoc, which know nothing of it.

#include "rendezvous/envelope_codec.h"

#include "hex.h"
#include "peers.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qel_common::rendezvous {
namespace {

using testing::from_hex;
using testing::kDebianPython;
using testing::run_command;
using testing::to_hex;

// Removes the spaces to_hex puts between bytes, since the Python side works with unspaced hex.
std::string compact(std::string_view spaced)
{
    std::string out;
    for (const char c : spaced) {
        if (c != ' ') {
            out += c;
        }
    }
    return out;
}

std::string python(const std::vector<std::string>& args, std::string_view input = {})
{
    // env sets PYTHONPATH for the child alone and leaves the test's own environment as it is.
    std::vector<std::string> argv = {"/usr/bin/env", std::string("PYTHONPATH=") + ORACLE_PB2_DIR,
                                     std::string(kDebianPython), ORACLE_SCRIPT};
    argv.insert(argv.end(), args.begin(), args.end());
    auto result = run_command(argv, input);
    EXPECT_EQ(result.exit_code, 0) << "is python3-protobuf missing (scripts/install-deps)?";
    // Strips the trailing newlines of printed output so callers can compare whole strings.
    while (!result.out.empty() && result.out.back() == '\n') {
        result.out.pop_back();
    }
    return result.out;
}

// Python's own re-encoding of an envelope, as compact hex, or "error".
std::string python_roundtrip(std::string_view spaced_hex)
{
    return python({"roundtrip", compact(spaced_hex)});
}

// Answers in the same form as python_roundtrip, with "error" for refused input, so the two results
// can be set side by side.
std::string ours(std::string_view spaced_hex)
{
    auto parsed = rendezvous_message_parse(from_hex(spaced_hex));
    return parsed ? compact(to_hex(rendezvous_message_write(*parsed))) : "error";
}

class RendezvousEnvelopeInterop : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so a missing interpreter fails the
    // test with its own message.
    void SetUp() override
    {
        const auto missing = testing::missing_program(kDebianPython, "python3-protobuf");
        ASSERT_TRUE(missing.empty()) << missing;
    }
};

// Python generates envelopes, our codec re-encodes them, and Python checks the result. Both calls
// get the same seed and count, and the lines go back in the order they came.
TEST_F(RendezvousEnvelopeInterop, SeededPythonEnvelopesReencodeIdentically)
{
    constexpr int kCount = 480;
    const std::string seed = "20261221";
    std::istringstream lines(python({"gen", seed, std::to_string(kCount)}));
    std::string line;
    std::string reencoded;
    int exact = 0;
    int by_value = 0;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string hex = line.substr(0, tab);
        auto parsed = rendezvous_message_parse(from_hex(hex));
        ASSERT_TRUE(parsed) << hex << ": " << parsed.error().text;
        const std::string written = compact(to_hex(rendezvous_message_write(*parsed)));
        // Envelopes with an inner oneof may differ in field order, since our writer puts it last;
        // those are merely counted here and left to the check call.
        if (line.substr(tab + 1) == "exact") {
            EXPECT_EQ(written, hex);
            ++exact;
        } else {
            ++by_value;
        }
        reencoded += written + "\n";
    }
    EXPECT_EQ(exact + by_value, kCount);
    EXPECT_GT(by_value, 0) << "the seed never set an inner oneof";
    EXPECT_EQ(python({"check", seed, std::to_string(kCount)}, reencoded), "ok");
}

// The value is 2147483648. Protobuf keeps its low 32 bits, which make the int32 minimum, and
// writes that back in ten bytes; our reader refuses the input.
TEST_F(RendezvousEnvelopeInterop, OutOfRangeInt32FailsWhereProtobufTruncates)
{
    const std::string in = "a2 01 06 08 80 80 80 80 08";
    EXPECT_EQ(python_roundtrip(in), "a2010b0880808080f8ffffffff01");
    EXPECT_EQ(ours(in), "error");
}

// Protobuf combines the serial 7 of the first arm with the empty list of the second; ours keeps
// the second alone.
TEST_F(RendezvousEnvelopeInterop, RepeatedArmReplacesWhereProtobufMerges)
{
    const std::string in = "aa 01 02 08 07 aa 01 02 12 00";
    EXPECT_EQ(python_roundtrip(in), "aa010408071200");
    EXPECT_EQ(ours(in), "aa01021200");
}

// Merging joins the lists into a and b; replacing leaves just b.
TEST_F(RendezvousEnvelopeInterop, RepeatedSubmessageReplacesWhereProtobufMerges)
{
    const std::string in = "aa 01 0a 12 03 12 01 61 12 03 12 01 62";
    EXPECT_EQ(python_roundtrip(in), "aa01081206120161120162");
    EXPECT_EQ(ours(in), "aa0105120312016"
                        "2");
}

// Group 2 runs from 13 to 14. Protobuf writes it after the known field 08 02, while ours drops it.
TEST_F(RendezvousEnvelopeInterop, GroupsAreDroppedWhereProtobufKeepsThem)
{
    const std::string in = "a2 01 06 13 08 01 14 08 02";
    EXPECT_EQ(python_roundtrip(in), "a201060802130801"
                                    "14");
    EXPECT_EQ(ours(in), "a2010208"
                        "02");
}

// Field 5 (28 01) is the oneof and field 7 (3a 01 78) a plain text, so the order differs though
// the value is the same.
TEST_F(RendezvousEnvelopeInterop, InnerOneofComesLastWhereProtobufOrdersByNumber)
{
    EnvelopeArm11 arm;
    arm.f5_f6.emplace<1>(1);
    arm.f7 = "x";
    const auto written = to_hex(rendezvous_message_write(RendezvousEnvelope::with<11>(arm)));
    EXPECT_EQ(written, "5a 05 3a 01 78 28 01");
    EXPECT_EQ(python_roundtrip(written), "5a052801"
                                         "3a0178");
}

TEST_F(RendezvousEnvelopeInterop, DecodeRawShowsKeptUnknownFieldsAfterTheKnownOnes)
{
    const auto missing = testing::missing_program("/usr/bin/protoc", "protobuf-compiler");
    ASSERT_TRUE(missing.empty()) << missing;
    // Inside arm 20, fields 10 and 7 are unknown and come before the known field 1; 30 01 is an
    // unknown field of the envelope itself. Unknown fields keep their order of arrival but move
    // behind the known ones at their level.
    auto parsed = rendezvous_message_parse(from_hex("a2 01 07 50 07 3a 01 7a 08 05 30 01"));
    ASSERT_TRUE(parsed);
    const auto written = rendezvous_message_write(*parsed);
    EXPECT_EQ(to_hex(written), "a2 01 07 08 05 50 07 3a 01 7a 30 01");
    const auto decoded = run_command({"/usr/bin/protoc", "--decode_raw"},
                                     std::string_view(reinterpret_cast<const char*>(written.data()), written.size()));
    ASSERT_EQ(decoded.exit_code, 0);
    // --decode_raw needs no schema and prints fields as they lie on the wire, so 10 before 7 shows
    // that order.
    EXPECT_EQ(decoded.out, "20 {\n  1: 5\n  10: 7\n  7: \"z\"\n}\n6: 1\n");
}

} // namespace
} // namespace qel_common::rendezvous
