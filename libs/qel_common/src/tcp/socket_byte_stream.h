#pragma once

// ByteStream over asio sockets. Sends use MSG_NOSIGNAL, so a closed peer gives "Broken pipe".

#include "tcp/byte_stream.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include <memory>

namespace qel_common::tcp {

std::unique_ptr<ByteStream> make_tcp_byte_stream(boost::asio::ip::tcp::socket socket);
std::unique_ptr<ByteStream> make_unix_byte_stream(boost::asio::local::stream_protocol::socket socket);

} // namespace qel_common::tcp
