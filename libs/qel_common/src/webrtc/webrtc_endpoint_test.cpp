#include "webrtc/endpoint.h"

#include <gtest/gtest.h>

#include <string>

namespace qel_common::webrtc {
namespace {

// A failed decode is recorded with the endpoint and gives an empty string, so the test goes on
// without dereferencing an error.
std::string json_of(const std::string& endpoint)
{
    auto decoded = decode_webrtc_endpoint(endpoint);
    EXPECT_TRUE(decoded) << endpoint;
    return decoded ? *decoded : std::string();
}

// Compared byte for byte, because member order and line ends are part of the format. The first SDP
// gets the CR LF it lacks, while the second already ends in one and gets no other; relay_only
// leaves out ice_policy.
TEST(WebrtcEndpoint, WritesTheExactBytesWithMembersInNameOrder)
{
    auto relay = encode_webrtc_endpoint({SdpType::Answer, "v=0"}, true);
    ASSERT_TRUE(relay);
    EXPECT_EQ(*relay, "webrtc://eyJzZHAiOiJ2PTBcclxuIiwidHlwZSI6ImFuc3dlciJ9");
    auto all = encode_webrtc_endpoint({SdpType::Offer, "v=0\r\n"}, false);
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, "webrtc://eyJpY2VfcG9saWN5IjoiYWxsIiwic2RwIjoidj0wXHJcbiIsInR5cGUiOiJvZmZlciJ9");
}

// Seven lines go in and four come out. The end-of-candidates rule matches by prefix, so the
// -and-more line goes too, while a=candidate stays because the candidate rule needs the colon.
// Bare LF endings become CR LF, and the last line, which has none, gets one.
TEST(WebrtcEndpoint, LeavesCandidateLinesOutAndEndsEveryLineWithCrLf)
{
    const std::string sdp = "v=0\n"
                            "a=candidate:1 1 udp 2122260223 198.51.100.1 40000 typ host\r\n"
                            "a=end-of-candidates\n"
                            "a=end-of-candidates-and-more\n"
                            "a=candidatX:kept because its twelfth byte is not the colon\n"
                            "a=candidate\n"
                            "m=application 9 UDP/DTLS/SCTP webrtc-datachannel";
    auto endpoint = encode_webrtc_endpoint({SdpType::Offer, sdp}, false);
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(json_of(*endpoint), R"({"ice_policy":"all","sdp":"v=0\r\na=candidatX:kept because its twelfth byte )"
                                  R"(is not the colon\r\na=candidate\r\nm=application 9 UDP/DTLS/SCTP )"
                                  R"(webrtc-datachannel\r\n","type":"offer"})");
    auto three = encode_webrtc_endpoint({SdpType::Pranswer, "v=0\na=candidate:x\ns=-\n"}, true);
    ASSERT_TRUE(three);
    EXPECT_EQ(json_of(*three), R"({"sdp":"v=0\r\ns=-\r\n","type":"pranswer"})");
}

TEST(WebrtcEndpoint, RoundTripsEveryTypeAndIgnoresIcePolicy)
{
    for (auto type : {SdpType::Offer, SdpType::Pranswer, SdpType::Answer, SdpType::Rollback, SdpType::Unspecified}) {
        for (bool relay_only : {false, true}) {
            auto endpoint = encode_webrtc_endpoint({type, "v=0\r\ns=-\r\n"}, relay_only);
            ASSERT_TRUE(endpoint);
            auto read = parse_session_description(json_of(*endpoint));
            ASSERT_TRUE(read) << read.error().text;
            EXPECT_EQ(read->type, type);
            EXPECT_EQ(read->sdp, "v=0\r\ns=-\r\n");
        }
    }
}

// The Base64 rows cover missing padding, non-zero spare bits before the padding, the URL-safe
// alphabet and a trailing newline; the last row is valid Base64 whose byte is not UTF-8. The
// prefix must match in case and in all nine bytes.
TEST(WebrtcEndpoint, DecodeRefusesMalformedTexts)
{
    const struct
    {
        std::string text;
        std::string error;
    } cases[] = {
        {"webrtc:/", "Invalid WebRTC endpoint format"},
        {"WebRTC://e30=", "Invalid WebRTC endpoint format"},
        {"webrtc:xxe30=", "Invalid WebRTC endpoint format"},
        {"webrtc://e30", "Failed to decode Base64 SDP"},
        {"webrtc://+/==", "Failed to decode Base64 SDP"},
        {"webrtc://Pz8_fn5-", "Failed to decode Base64 SDP"},
        {"webrtc://e30=\n", "Failed to decode Base64 SDP"},
        {"webrtc://6Q==", "Failed to convert decoded bytes to UTF-8"},
    };
    for (const auto& c : cases) {
        auto decoded = decode_webrtc_endpoint(c.text);
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_EQ(decoded.error(), make_error(ErrorKind::InvalidInput, c.error)) << c.text;
    }
    // A bare prefix is no error; webrtc_stream_setup takes it as a request for a new offer.
    auto prefix_only = decode_webrtc_endpoint("webrtc://");
    ASSERT_TRUE(prefix_only);
    EXPECT_EQ(*prefix_only, "");
    EXPECT_EQ(json_of("webrtc://Pz8/fn5+"), "???~~~");
}

// An object may hold its members in any order, with unknown ones among them; an array is exactly
// the type, then the SDP.
TEST(WebrtcEndpoint, ReadsObjectsAndTwoElementArrays)
{
    auto object = parse_session_description(R"( {"sdp":"v=0","extra":[1,{"type":2}],"type":"answer"} )");
    ASSERT_TRUE(object) << object.error().text;
    EXPECT_EQ(object->type, SdpType::Answer);
    EXPECT_EQ(object->sdp, "v=0");
    auto array = parse_session_description(R"(["answer","v=0"])");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->type, SdpType::Answer);
    // An unknown member may repeat; only the two read are checked for duplicates.
    EXPECT_TRUE(parse_session_description(R"({"x":1,"x":2,"type":"offer","sdp":""})"));
    // Refused for repeated, missing or surplus values, a type in the wrong case, an SDP that is
    // not a string, text after the object, a bare string or a cut-off object.
    for (const std::string bad : {
             R"({"type":"offer","sdp":"a","type":"answer"})",
             R"({"sdp":"a","type":"offer","sdp":"b"})",
             R"({"type":"offer"})",
             R"({"sdp":"v=0"})",
             R"(["answer","v=0","x"])",
             R"(["answer"])",
             R"({"type":"Offer","sdp":""})",
             R"({"type":"offer","sdp":7})",
             R"({"type":"offer","sdp":""} x)",
             R"("offer")",
             R"({"type":"offer","sdp":"")",
         }) {
        EXPECT_FALSE(parse_session_description(bad)) << bad;
    }
    auto duplicate = parse_session_description(R"({"type":"offer","sdp":"a","type":"answer"})");
    EXPECT_NE(duplicate.error().text.find("duplicate field"), std::string::npos);
    auto missing = parse_session_description(R"({"type":"offer"})");
    EXPECT_NE(missing.error().text.find("missing field `sdp`"), std::string::npos);
}

// A fingerprint before the first m= line wins. Without one, audio sections are passed over and the
// first application section with a value is used. A bare a=fingerprint counts as absent, so the
// fourth row skips its first application section and takes "sha-1 Z" from the second.
TEST(WebrtcEndpoint, SessionKeyComesFromTheSessionOrTheFirstApplicationSection)
{
    const struct
    {
        std::string sdp;
        std::string key;
    } found[] = {
        {"v=0\r\na=fingerprint:sha-256 AA:BB\r\nm=application 9 x\r\na=fingerprint:sha-256 CC\r\n", "sha-256 AA:BB"},
        {"v=0\r\nm=audio 9 x\r\na=fingerprint:sha-256 AU\r\nm=application 9 x\r\na=fingerprint:sha-256 AP\r\n",
         "sha-256 AP"},
        {"v=0\r\na=fingerprint\r\nm=application 9 x\r\na=fingerprint:sha-256 AP\r\n", "sha-256 AP"},
        {"v=0\r\nm=application 9 x\r\na=fingerprint\r\nm=application 9 y\r\na=fingerprint:sha-1 Z\r\n", "sha-1 Z"},
    };
    for (const auto& c : found) {
        auto key = webrtc_session_key(c.sdp);
        ASSERT_TRUE(key) << c.sdp;
        EXPECT_EQ(*key, c.key);
    }
    auto audio_only = webrtc_session_key("v=0\r\nm=audio 9 x\r\na=fingerprint:sha-256 AU\r\n");
    ASSERT_FALSE(audio_only);
    EXPECT_EQ(audio_only.error().text, "SDP fingerprint attribute not found");
    EXPECT_FALSE(webrtc_session_key("not sdp"));
    EXPECT_FALSE(webrtc_session_key(""));
}

} // namespace
} // namespace qel_common::webrtc
