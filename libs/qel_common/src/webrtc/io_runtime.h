#pragma once

// The process-wide runtime on which every WebRTC task runs: two "webrtc-io" threads, built on
// first use and never shut down.

#include <boost/asio/io_context.hpp>

namespace qel_common::webrtc {

// nullptr when it could not be built (logged once); callers then start no WebRTC work.
boost::asio::io_context* webrtc_io_runtime();

} // namespace qel_common::webrtc
