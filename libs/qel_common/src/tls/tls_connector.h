#pragma once

// The two TLS stacks a connection can use, behind one interface: `PortableTls` (OpenSSL over
// build_tls_client_config) and `SystemTls` (on this build an OpenSSL stand-in over the system
// store). Process-wide and replaceable, so tests can script failures.

#include "result.h"
#include "tls/tls_choice.h"
#include "tls/tls_stream.h"
#include "verifier/tls_client_config.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <memory>
#include <string>

namespace qel_common::tls {

struct HandshakeError
{
    enum class Kind
    {
        Other,
        // The server's certificate did not verify.
        Certificate,
        // Not even a default client configuration could be made.
        Configuration,
        // The connector itself cannot be made; no other attempt with it can succeed.
        Unavailable,
    };
    Error error;
    Kind kind = Kind::Other;

    bool certificate() const { return kind == Kind::Certificate; }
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

using ClientConfigBuilder = std::function<Result<std::shared_ptr<verifier::TlsClientConfig>>(bool accept_invalid)>;

std::shared_ptr<TlsConnector> portable_tls();
// The portable stack over another configuration builder; when the builder fails it warns
// "Failed to get client config: " + the error and goes on with OpenSSL's default client
// configuration over the platform roots, host names still checked.
std::shared_ptr<TlsConnector> make_portable_tls(ClientConfigBuilder builder);
std::shared_ptr<TlsConnector> system_tls();
// nullptr restores the real stack.
void set_portable_tls(std::shared_ptr<TlsConnector> connector);
void set_system_tls(std::shared_ptr<TlsConnector> connector);

// A DNS name (labels of letters, digits, '-' and '_', at most 253 bytes) or an IP address.
bool is_valid_server_name(std::string_view name);

} // namespace qel_common::tls
