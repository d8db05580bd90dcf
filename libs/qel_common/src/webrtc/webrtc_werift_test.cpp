/*
 * Runs our WebRTC message streams against a separate WeriftPeer, with our side as answerer and as
 * offerer. Most tests build a fresh peer, connect through our_answerer or our_offerer, steer the
 * far side with JSON commands, and check what receive, send, the session state or the log then
 * show. Closing happens in the background, so tests that expect a closed connection poll for it
 * after the stream has ended. The last test needs no peer and compares the keys of two set-ups.
 */
#include "webrtc/endpoint.h"
#include "webrtc/setup.h"
#include "webrtc_namespace_test.h"
#include "webrtc_run.h"
#include "webrtc_signalling.h"

#include <gtest/gtest.h>

namespace qel_common::webrtc {
namespace {

using nlohmann::json;
using testing::pattern;
using testing::run_on_webrtc_runtime;
using testing::WeriftPeer;

using WebrtcWerift = testing::WebrtcNamespaceTest;

// Sizes on and just past multiples of the 60000-byte fragment size, besides the empty and one-byte
// messages; 1 MiB takes 18 fragments.
const std::vector<std::size_t> kSizes{0, 1, 60000, 60001, 120000, 1u << 20};

TEST_F(WebrtcWerift, WeriftOffersAndWeAnswerMessagesBothWays)
{
    WeriftPeer werift;
    auto ours = our_answerer(werift);
    both_ways(ours, werift, kSizes);
}

TEST_F(WebrtcWerift, WeOfferAndWeriftAnswersMessagesBothWays)
{
    WeriftPeer werift;
    auto ours = our_offerer(werift);
    both_ways(ours, werift, kSizes);
}

TEST_F(WebrtcWerift, UnorderedAndSecondReliableChannelsAreClosedOnceOpen)
{
    WeriftPeer werift;
    // Only bootstrap stays open: unordered and limited each break one half of the reliability
    // rule, while second is ordered and reliable but comes as an extra, hence its different log
    // text.
    auto ours = our_answerer(werift, json::array({
                                         {{"label", "bootstrap"}},
                                         {{"label", "unordered"}, {"ordered", false}},
                                         {{"label", "limited"}, {"maxRetransmits", 2}},
                                         {{"label", "second"}},
                                     }));
    // The peer must have seen all three closes before the log is counted, since our side turns the
    // channels away while this test runs on.
    for (const char* label : {"unordered", "limited", "second"}) {
        EXPECT_TRUE(werift.wait_event("closed", label)) << label;
    }
    EXPECT_EQ(logs.count(log::Level::Warn, "Rejecting WebRTC data channel unordered: not ordered and fully reliable"),
              1u);
    EXPECT_EQ(logs.count(log::Level::Warn, "Rejecting WebRTC data channel limited: not ordered and fully reliable"),
              1u);
    EXPECT_EQ(logs.count(log::Level::Warn, "Ignoring extra WebRTC data channel second"), 1u);
    // Turning the others away must leave the bootstrap channel usable in both directions.
    both_ways(ours, werift, {5});
}

TEST_F(WebrtcWerift, BrokenFragmentsFromWeriftEndTheStreamAndCloseTheConnection)
{
    const struct
    {
        std::string base64;
        // A set error must come back from receive with exactly this text; nullopt expects a plain
        // end of the stream, without an error.
        std::optional<std::string> error;
    } cases[] = {
        {"AQ==", "FRAG_MORE fragment carries no payload"},
        {"Ang=", "fragment header 2 is neither FRAG_END nor FRAG_MORE"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case ends its connection, so each gets its own peer and stream.
        WeriftPeer werift;
        auto ours = our_answerer(werift);
        // A whole message first: what was read before the fault stays read.
        ASSERT_FALSE(werift.request({{"cmd", "send"}, {"label", "bootstrap"}, {"size", 3}}).contains("error"));
        auto first = receive(ours);
        ASSERT_TRUE(first && *first);
        ASSERT_FALSE(werift.request({{"cmd", "raw"}, {"label", "bootstrap"}, {"base64", c.base64}}).contains("error"));
        auto broken = receive(ours);
        if (c.error) {
            ASSERT_FALSE(broken) << c.base64;
            EXPECT_EQ(broken.error().text, *c.error);
        } else {
            ASSERT_TRUE(broken);
            EXPECT_FALSE(*broken) << "an empty message ends the stream";
        }
        const auto& record = testing::webrtc_record(ours);
        // The read buffers belong to the record, not to one read, so a leftover piece would still
        // be there after the fault.
        EXPECT_EQ(record.read_buffers->reassembler.pending(), 0u);
        auto after = run_on_webrtc_runtime(wait_session_open(record));
        // The session may still count as open right after the failed read; this allows 1000 waits
        // of 10 ms, about 10 seconds, for it to close.
        for (int i = 0; i < 1000 && after; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds{10});
            after = run_on_webrtc_runtime(wait_session_open(record));
        }
        ASSERT_FALSE(after) << c.base64;
        EXPECT_EQ(after.error().text, "WebRTC connection closed: closed");
    }
}

TEST_F(WebrtcWerift, ARemoteCloseEndsTheStream)
{
    WeriftPeer werift;
    auto ours = our_offerer(werift);
    both_ways(ours, werift, {1});
    ASSERT_FALSE(werift.request({{"cmd", "close"}}).contains("error"));
    auto ended = receive(ours);
    ASSERT_TRUE(ended) << ended.error().text;
    // A close by the peer reads as a result without a message, not as a failure.
    EXPECT_FALSE(*ended);
    const auto& record = testing::webrtc_record(ours);
    auto sent = send(ours, pattern(1, 0));
    // Sends may still succeed until our side has noticed the close, so only the last result is
    // checked.
    for (int i = 0; i < 1000 && sent; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
        sent = send(ours, pattern(1, 0));
    }
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().text, "WebRTC connection closed: closed");
    EXPECT_EQ(record.state.current().kind, WebRtcSessionState::Kind::Closed);
}

TEST_F(WebrtcWerift, EachConnectionHasTheSessionKeyOfItsOwnCertificate)
{
    auto first = run_on_webrtc_runtime(webrtc_stream_setup("", 0, false));
    auto second = run_on_webrtc_runtime(webrtc_stream_setup("", 0, false));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->key, second->key);
    // The first set-up has finished before the second starts, so the configurations stand in that
    // order.
    const auto made = configs();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(first->key, made[0].certificate.fingerprint);
    EXPECT_EQ(second->key, made[1].certificate.fingerprint);
}

} // namespace
} // namespace qel_common::webrtc
