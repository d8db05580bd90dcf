#pragma once

// The signalling the product leaves to whatever carries texts between two peers: the tests carry
// the answer to an offerer, remote candidates in, and our local candidates out.

#include "stream/message_stream.h"
#include "webrtc/webrtc_stream.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace qel_common::testing {

// The record behind a message stream of kind WebRtc.
const webrtc::WebRtcStream& webrtc_record(const stream::MessageStream& stream);

boost::asio::awaitable<Result<void>> set_remote_answer(const webrtc::WebRtcStream& stream, std::string endpoint);
// {"candidate":"candidate:...","sdpMid":"0","sdpMLineIndex":0,...}
boost::asio::awaitable<Result<void>> add_remote_candidate(const webrtc::WebRtcStream& stream, std::string json);
// The next local candidate's JSON text, or nothing once gathering ended.
boost::asio::awaitable<std::optional<std::string>> next_local_candidate(const webrtc::WebRtcStream& stream);

} // namespace qel_common::testing
