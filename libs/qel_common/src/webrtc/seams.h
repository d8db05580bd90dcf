#pragma once

// Where tests put their stand-ins: the stack that makes peer connections, the set-up task that
// open_webrtc_stream runs, and an unavailable runtime. Production code never calls these.

#include "webrtc/peer_connection.h"
#include "webrtc/webrtc_stream.h"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <optional>

namespace qel_common::webrtc::seams {

// nullptr restores the GStreamer stack.
void set_peer_connection_factory(PeerConnectionFactory factory);

// The set-up task as open_webrtc_stream runs it: fills `handoff` or fails; nullptr restores
// webrtc_stream_setup.
using SetupTask = std::function<boost::asio::awaitable<Result<void>>(
    std::string endpoint, std::uint64_t timeout_ms, bool relay_only, std::shared_ptr<SetupHandoff> handoff)>;
void set_setup_task(SetupTask task);

void set_io_runtime_unavailable(bool unavailable);

} // namespace qel_common::webrtc::seams
