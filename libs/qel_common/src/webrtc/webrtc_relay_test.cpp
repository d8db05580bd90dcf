/*
 * Connects our offerer, with relay_only set, to a WeriftPeer and checks the candidates before
 * passing data both ways.
 */
#include "webrtc/endpoint.h"
#include "webrtc_namespace_test.h"
#include "webrtc_signalling.h"

#include <gtest/gtest.h>

namespace qel_common::webrtc {
namespace {

using testing::WeriftPeer;

using WebrtcRelay = testing::WebrtcNamespaceTest;

TEST_F(WebrtcRelay, BothEndsRelayOnlyConnectThroughCoturn)
{
    WeriftPeer werift;
    auto ours = our_offerer(werift, true);
    const auto& record = testing::webrtc_record(ours);
    EXPECT_TRUE(configs().at(0).relay_only);
    EXPECT_TRUE(decode_webrtc_endpoint(*record.endpoint)->starts_with(R"({"sdp":)"));
    // The loop below would pass on an empty list, so at least one candidate is required first.
    ASSERT_FALSE(our_candidates.empty());
    for (const auto& candidate : our_candidates) {
        EXPECT_NE(candidate.find(" typ relay"), std::string::npos) << candidate;
    }
    both_ways(ours, werift, {0, 60001});
}

} // namespace
} // namespace qel_common::webrtc
