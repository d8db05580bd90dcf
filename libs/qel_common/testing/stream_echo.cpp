/*
 * Sends one text frame through the TcpStream held in a message stream's variant and turns the
 * outcome into a string a test can compare. Both functions throw std::bad_variant_access for
 * another kind of stream.
 */
#include "stream_echo.h"

#include <variant>

namespace qel_common::testing {

// The text is taken by value so that its bytes live in the coroutine frame while the send is
// suspended.
boost::asio::awaitable<std::string> echo_frame(stream::MessageStream& stream, std::string text)
{
    auto& tcp = std::get<tcp::TcpStream>(stream.kind);
    auto sent = co_await tcp::tcp_frame_send(tcp, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (!sent) {
        co_return "send: " + sent.error().text;
    }
    auto frame = co_await tcp::tcp_stream_read(tcp);
    if (!frame) {
        co_return "receive: " + frame.error().text;
    }
    if (!*frame) {
        co_return "end";
    }
    const auto& bytes = **frame;
    co_return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

tcp::ByteStream& tcp_transport(stream::MessageStream& stream)
{
    return std::get<tcp::TcpStream>(stream.kind).framed.transport();
}

} // namespace qel_common::testing
