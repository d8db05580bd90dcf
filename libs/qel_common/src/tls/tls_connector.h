#pragma once

// The two TLS stacks a connection can use, behind one interface: `PortableTls` (OpenSSL over
// build_tls_client_config) and `SystemTls` (on this build an OpenSSL stand-in over the system
// store). Process-wide and replaceable, so tests can script failures.

#include "result.h"
#include "tls/tls_choice.h"
#include "tls/tls_stream.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>

namespace qel_common::tls {

struct HandshakeError
{
    Error error;
    // The server's certificate did not verify (as opposed to any other failure).
    bool certificate = false;
};

class TlsConnector
{
public:
    virtual ~TlsConnector() = default;
    virtual TlsType type() const = 0;
    // TLS as client over the connected socket. An IP-address server name sends no SNI and is
    // checked against the certificate's IP names; a DNS name is sent and checked by name.
    virtual boost::asio::awaitable<Result<std::unique_ptr<TlsStream>, HandshakeError>>
    handshake(boost::asio::ip::tcp::socket socket, std::string server_name, bool unchecked) = 0;
};

std::shared_ptr<TlsConnector> portable_tls();
std::shared_ptr<TlsConnector> system_tls();
// nullptr restores the real stack.
void set_portable_tls(std::shared_ptr<TlsConnector> connector);
void set_system_tls(std::shared_ptr<TlsConnector> connector);

// A DNS name (labels of letters, digits, '-' and '_', at most 253 bytes) or an IP address.
bool is_valid_server_name(std::string_view name);

} // namespace qel_common::tls
