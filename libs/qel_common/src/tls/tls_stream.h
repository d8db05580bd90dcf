#pragma once

// A TLS client stream over a TCP socket, holding the configuration it was made with. OpenSSL
// reads and writes the non-blocking socket itself and the stream waits for readiness, so record
// bytes are never copied through an intermediate buffer.

#include "result.h"
#include "tcp/byte_stream.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <openssl/ssl.h>

#include <memory>

namespace qel_common::tls {

class TlsStream final : public tcp::ByteStream
{
public:
    TlsStream(std::shared_ptr<boost::asio::ssl::context> context, boost::asio::ip::tcp::socket socket);
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    boost::asio::awaitable<boost::system::error_code> handshake();

    boost::asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> into) override;
    boost::asio::awaitable<Result<std::size_t>> write_some(std::span<const std::uint8_t> from) override;
    boost::asio::awaitable<Result<void>> shutdown() override;
    std::optional<tcp::SocketAddress> local_address() const override;

    SSL* native_handle() { return ssl_.get(); }

private:
    struct SslFree
    {
        void operator()(SSL* ssl) const { SSL_free(ssl); }
    };

    // Runs `call` (an SSL_* call returning its result) until it completes, waiting on the socket
    // whenever OpenSSL asks to read or write first. The error when it fails for good.
    template <class Call>
    boost::asio::awaitable<boost::system::error_code> drive(Call call, int& result);

    // Declared first: the SSL object refers to the context.
    std::shared_ptr<boost::asio::ssl::context> context_;
    boost::asio::ip::tcp::socket socket_;
    std::unique_ptr<SSL, SslFree> ssl_;
};

} // namespace qel_common::tls
