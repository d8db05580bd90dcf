/*
 * Takes the remote side's texts into a stream's peer connection and hands the local candidates
 * out. Remote input is decoded first, so malformed text comes back as an error and does not reach
 * the connection.
 */
#include "webrtc_signalling.h"

#include <nlohmann/json.hpp>

namespace qel_common::testing {

const webrtc::WebRtcStream& webrtc_record(const stream::MessageStream& stream)
{
    // Throws std::bad_variant_access for another kind of stream, and the cast below throws
    // std::bad_cast for another channel type.
    const auto& kind = std::get<stream::WebRtcStream>(stream.kind);
    return dynamic_cast<const webrtc::DataChannelStream&>(*kind.channel).record();
}

boost::asio::awaitable<Result<void>> set_remote_answer(const webrtc::WebRtcStream& stream, std::string endpoint)
{
    auto json = webrtc::decode_webrtc_endpoint(endpoint);
    if (!json) {
        co_return std::move(json).error();
    }
    auto description = webrtc::parse_session_description(*json);
    if (!description) {
        co_return std::move(description).error();
    }
    co_return co_await stream.peer_connection->set_remote_description(std::move(*description));
}

boost::asio::awaitable<Result<void>> add_remote_candidate(const webrtc::WebRtcStream& stream, std::string json)
{
    webrtc::IceCandidate candidate;
    try {
        const auto value = nlohmann::json::parse(json);
        // A missing "candidate" throws and ends as InvalidData; the two fields after it may be
        // absent and become "" and 0.
        candidate.candidate = value.at("candidate").get<std::string>();
        candidate.sdp_mid = value.value("sdpMid", std::string());
        candidate.sdp_mline_index = value.value("sdpMLineIndex", 0u);
    } catch (const nlohmann::json::exception& e) {
        co_return make_error(ErrorKind::InvalidData, e.what());
    }
    co_return co_await stream.peer_connection->add_ice_candidate(std::move(candidate));
}

boost::asio::awaitable<std::optional<std::string>> next_local_candidate(const webrtc::WebRtcStream& stream)
{
    // Held across the wait, so concurrent callers take candidates one after another.
    auto guard = co_await stream.local_candidates->lock.lock();
    co_return co_await stream.local_candidates->receiver.next();
}

} // namespace qel_common::testing
