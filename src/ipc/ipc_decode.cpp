#include "ipc_decode.h"

#include "decode_data_text.h"

#include "log.h"
#include "runtime/timeout.h"

namespace libtarnwick::ipc {

IpcReceived ipc_received_from_frame(qel_common::tcp::FrameItem item)
{
    if (!item) {
        return std::move(item).error();
    }
    if (!item->has_value()) {
        return qel_common::make_error(qel_common::ErrorKind::ConnectionReset, "reset by the peer");
    }
    const auto& frame = **item;
    return decode_ipc_frame(std::span(frame.data(), frame.size()));
}

std::optional<Data> decode_ipc_frame(std::span<const std::uint8_t> frame)
{
    const std::string_view text(reinterpret_cast<const char*>(frame.data()), frame.size());
    auto decoded = decode_data_text(text);
    if (!decoded) {
        // The one refusal worth a record: a settings message whose member has the wrong type
        // would otherwise vanish silently. The text names kind, record and member, never a value.
        if (decoded.error().kind == ReaderErrorKind::WrongMemberType) {
            qel_common::log::warn("libtarnwick::ipc", decoded.error().text);
        }
        return std::nullopt;
    }
    return std::move(decoded).value();
}

boost::asio::awaitable<IpcReceived> ipc_decode_message(IpcConnection& connection)
{
    co_return ipc_received_from_frame(co_await connection.framed().read_frame());
}

// The time-out is an error of the result rather than an empty optional around it: the frame of
// this coroutine then holds one message, within what the runtime's frame cache keeps.
boost::asio::awaitable<IpcReceived> ipc_decode_message_until(IpcConnection& connection,
                                                             qel_common::runtime::Deadline deadline)
{
    auto item = co_await connection.framed().read_frame_until(deadline);
    if (!item) {
        co_return qel_common::runtime::deadline_elapsed();
    }
    co_return ipc_received_from_frame(std::move(*item));
}

} // namespace libtarnwick::ipc
