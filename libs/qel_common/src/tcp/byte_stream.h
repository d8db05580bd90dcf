#pragma once

// A connected byte stream: a TCP socket, a Unix socket, and later a TLS stream or a proxy tunnel
// that still holds bytes read past the CONNECT head. The framed reader and writer work over it.

#include "result.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qel_common::tcp {

using SocketAddress = boost::asio::ip::tcp::endpoint;

class ByteStream
{
public:
    virtual ~ByteStream() = default;
    // A read or write cancelled by the caller's time-out ends with asio's operation_aborted
    // exception and transfers nothing.

    // Reads at least one byte into `into`; 0 means the peer ended its data. Bytes are in `into`
    // once this completes, even when the caller's time-out cancels it right after.
    virtual boost::asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> into) = 0;
    // Writes a prefix of `from` and tells how much; 0 means the transport took nothing.
    virtual boost::asio::awaitable<Result<std::size_t>> write_some(std::span<const std::uint8_t> from) = 0;
    // Ends the sending direction.
    virtual boost::asio::awaitable<Result<void>> shutdown() = 0;
    // The connection's own address, when it has an IP one.
    virtual std::optional<SocketAddress> local_address() const = 0;
};

} // namespace qel_common::tcp
