#pragma once

// The GStreamer stack: one pipeline with webrtcbin per peer connection, driven from a GLib
// main-context thread; every signal and promise result is posted to the WebRTC runtime.

#include "webrtc/peer_connection.h"

namespace qel_common::webrtc {

// Fails naming the package when a plugin is missing.
Result<std::shared_ptr<PeerConnection>> make_gst_peer_connection(PeerConfig config);

} // namespace qel_common::webrtc
