#pragma once

// The fixture of the WebRTC tests that run inside the test namespace (webrtc_netns.topology):
// coturn for the whole binary as the only STUN and TURN server ("ice-servers"), one GStreamer
// registry for every process, every connection's configuration recorded, and the signalling
// between our stack and a werift peer.

#include "isolated_test.h"
#include "stream/message_stream.h"
#include "webrtc/peer_connection.h"
#include "webrtc/webrtc_stream.h"
#include "webrtc_peers.h"

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace qel_common::testing {

// Byte i of a test message: (seed + i) & 255.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed);
std::string sha256_hex(std::span<const std::uint8_t> bytes);

class WebrtcNamespaceTest : public IsolatedTest
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // werift's candidates to us until its gathering ends, then ours to werift until our own ends.
    void exchange_candidates(const webrtc::WebRtcStream& ours, WeriftPeer& werift);
    nlohmann::json werift_offer(WeriftPeer& werift, bool relay, const nlohmann::json& channels);
    // werift offers, we answer through open_webrtc_stream.
    stream::MessageStream our_answerer(WeriftPeer& werift, const nlohmann::json& channels = bootstrap_only());
    // We offer (relay-only when asked), werift answers.
    stream::MessageStream our_offerer(WeriftPeer& werift, bool relay = false);
    static nlohmann::json bootstrap_only();

    static Result<void> send(stream::MessageStream& ours, std::span<const std::uint8_t> bytes);
    static tcp::FrameItem receive(stream::MessageStream& ours);
    // Each size ours to werift, then werift to ours, content checked.
    void both_ways(stream::MessageStream& ours, WeriftPeer& werift, const std::vector<std::size_t>& sizes);

    std::vector<webrtc::PeerConfig> configs() const;
    std::vector<std::string> our_candidates;

private:
    struct Recorded
    {
        mutable std::mutex mutex;
        std::vector<webrtc::PeerConfig> configs;
    };
    std::shared_ptr<Recorded> recorded_ = std::make_shared<Recorded>();
};

} // namespace qel_common::testing
