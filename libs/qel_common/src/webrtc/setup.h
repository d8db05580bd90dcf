#pragma once

// Building a WebRTC stream: offerer without a remote description (it makes the "bootstrap"
// channel), answerer with a remote offer (it waits for the remote's channel, and a repeated offer
// gets the stream already built for it from the peer cache). open_webrtc_stream runs it on the
// WebRTC runtime and hands a message stream to its caller.

#include "stream/message_stream.h"
#include "webrtc/webrtc_stream.h"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace qel_common::webrtc {

inline constexpr std::size_t kEndpointBudget = 1024;

// The returned copy is counted in its handoff's handles.
boost::asio::awaitable<Result<WebRtcStream>> webrtc_stream_setup(std::string remote_endpoint, std::uint64_t timeout_ms,
                                                                 bool relay_only);

boost::asio::awaitable<Result<stream::MessageStream>> open_webrtc_stream(std::string endpoint, std::uint64_t timeout_ms,
                                                                         bool relay_only);

// The process-wide congestion-control switch as a set-up sets it: on only for exactly "Y".
bool congestion_control_wanted(std::string_view option);

} // namespace qel_common::webrtc
