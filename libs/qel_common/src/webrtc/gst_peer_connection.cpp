#include "webrtc/gst_peer_connection.h"

namespace qel_common::webrtc {

Result<std::shared_ptr<PeerConnection>> make_gst_peer_connection(PeerConfig)
{
    return make_error(ErrorKind::Other, "GStreamer stack not built yet");
}

} // namespace qel_common::webrtc
