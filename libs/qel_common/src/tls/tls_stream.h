#pragma once

// A TLS client stream over a TCP socket, holding the configuration it was made with.

#include "result.h"
#include "tcp/byte_stream.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <memory>

namespace qel_common::tls {

class TlsStream final : public tcp::ByteStream
{
public:
    // The TLS stream is built in place and never moved: asio's TLS state must stay where its
    // pending operations left it.
    TlsStream(std::shared_ptr<boost::asio::ssl::context> context, boost::asio::ip::tcp::socket socket);

    boost::asio::awaitable<boost::system::error_code> handshake();

    boost::asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> into) override;
    boost::asio::awaitable<Result<std::size_t>> write_some(std::span<const std::uint8_t> from) override;
    boost::asio::awaitable<Result<void>> shutdown() override;
    std::optional<tcp::SocketAddress> local_address() const override;

    SSL* native_handle() { return stream_.native_handle(); }

private:
    // Declared first: the stream's SSL object refers to the context.
    std::shared_ptr<boost::asio::ssl::context> context_;
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream_;
};

} // namespace qel_common::tls
