#pragma once

// The receiving half of an IPC connection: the next frame, read as one Data message.

#include "data.h"
#include "ipc_connection.h"

#include "result.h"
#include "runtime/deadline.h"

#include <boost/asio/awaitable.hpp>

#include <optional>

namespace libtarnwick::ipc {

// A message; nothing for a frame that arrived but did not decode (the reason is dropped); or an
// error: the stream ended ("reset by the peer") or the frame reader failed.
using IpcReceived = qel_common::Result<std::optional<Data>>;

boost::asio::awaitable<IpcReceived> ipc_decode_message(IpcConnection& connection);
// What ipc_decode_message makes of a frame reader's item, for a loop that reads frames itself.
IpcReceived ipc_received_from_frame(qel_common::tcp::FrameItem item);
// The same, or "deadline has elapsed" (TimedOut) when the deadline passes first; bytes of a
// frame begun stay buffered for the next read.
boost::asio::awaitable<IpcReceived> ipc_decode_message_until(IpcConnection& connection,
                                                             qel_common::runtime::Deadline deadline);

// One frame's bytes as a message (nothing when they do not decode).
std::optional<Data> decode_ipc_frame(std::span<const std::uint8_t> frame);

} // namespace libtarnwick::ipc
