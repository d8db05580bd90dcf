#pragma once

// One round trip over a Tcp message stream to an echo target: a frame out, the echoed frame back.

#include "stream/message_stream.h"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace qel_common::testing {

// The echoed frame's text; "send: " or "receive: " + the error's text; "end" when the peer closed.
boost::asio::awaitable<std::string> echo_frame(stream::MessageStream& stream, std::string text);

// The byte stream under a Tcp message stream.
tcp::ByteStream& tcp_transport(stream::MessageStream& stream);

} // namespace qel_common::testing
