/*
 * Runs client TLS handshakes over connected sockets through two interchangeable connectors. Each
 * obtains an OpenSSL context, from a configuration builder or from the system defaults, and hands
 * it with the socket to one shared handshake routine that sets the name checks and sorts failures
 * into kinds. The process-wide connectors are created on first request, kept behind a mutex and
 * can be replaced. The server name check at the end is independent of them.
 */
#include "tls_connector.h"

#include "log.h"
#include "process_state.h"
#include "runtime/error_kinds.h"
#include "verifier/tls_client_config.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <mutex>

namespace qel_common::tls {

namespace asio = boost::asio;

namespace {

// The configuration builder's own target: the warning is about its configuration.
constexpr std::string_view kConfigTarget = "qel_common::verifier";

// Lets the address parser decide, so IPv4 and IPv6 text both count; the error code overload avoids
// an exception for ordinary host names.
bool is_ip_address(const std::string& name)
{
    boost::system::error_code ec;
    asio::ip::make_address(name, ec);
    return !ec;
}

// Runs one client handshake with the given context; the context stays alive with the stream.
asio::awaitable<Result<std::unique_ptr<TlsStream>, HandshakeError>>
handshake_with(std::shared_ptr<asio::ssl::context> context, asio::ip::tcp::socket socket, const std::string& name,
               bool unchecked)
{
    // The name is taken by reference and must outlive the handshake. Both callers pass their own
    // coroutine parameter and await the result, which keeps it alive.
    auto stream = std::make_unique<TlsStream>(std::move(context), std::move(socket));
    SSL* ssl = stream->native_handle();
    // The names must be set before the handshake starts, since OpenSSL uses them while it runs.
    // When unchecked, a DNS name is still sent, so a server with several hosts can choose its
    // certificate.
    if (is_ip_address(name)) {
        if (!unchecked) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str());
        }
    } else {
        SSL_set_tlsext_host_name(ssl, name.c_str());
        if (!unchecked) {
            SSL_set1_host(ssl, name.c_str());
        }
    }
    const auto ec = co_await stream->handshake();
    if (ec) {
        HandshakeError failure{runtime::from_error_code(ec)};
        const long verify = SSL_get_verify_result(ssl);
        // An unchecked handshake can also leave a verify result other than OK, but verification is
        // then not what stopped it, so the failure keeps its general kind.
        if (!unchecked && verify != X509_V_OK) {
            failure.kind = HandshakeError::Kind::Certificate;
            failure.error.text += ": " + std::string(X509_verify_cert_error_string(verify));
        }
        // OpenSSL's error queue belongs to the thread; entries left here could be taken for the
        // failure of a later call on another stream.
        ERR_clear_error();
        co_return failure;
    }
    co_return std::move(stream);
}

// OpenSSL's client context over the system's default roots; verifying the peer unless unchecked.
std::shared_ptr<asio::ssl::context> default_client_context(bool unchecked)
{
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    SSL_CTX* ctx = context->native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Failing to load the default roots is not fatal here: the context is still returned, and a
    // checked handshake then has to do without them.
    if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
        ERR_clear_error();
    }
    SSL_CTX_set_verify(ctx, unchecked ? SSL_VERIFY_NONE : SSL_VERIFY_PEER, nullptr);
    return context;
}

// asio's context constructor throws when OpenSSL cannot make one.
Result<std::shared_ptr<asio::ssl::context>> try_default_client_context(bool unchecked)
{
    // Turns the exception into a result, so the connectors can report it as a HandshakeError.
    try {
        return default_client_context(unchecked);
    } catch (const std::exception& e) {
        return make_error(ErrorKind::Other, e.what());
    }
}

class PortableTls final : public TlsConnector
{
public:
    explicit PortableTls(ClientConfigBuilder builder)
        : builder_(std::move(builder))
    {}

    TlsType type() const override { return TlsType::PortableTls; }

    asio::awaitable<Result<std::unique_ptr<TlsStream>, HandshakeError>>
    handshake(asio::ip::tcp::socket socket, std::string server_name, bool unchecked) override
    {
        // The configuration comes first, before the socket is touched, so a failure here can
        // still fall back to the default one.
        std::shared_ptr<asio::ssl::context> context;
        if (auto config = builder_(unchecked)) {
            // The shared context keeps the configuration alive exactly as long as the stream.
            context = std::shared_ptr<asio::ssl::context>(*config, &(*config)->context());
        } else {
            // Falling back keeps the caller's unchecked setting, so a failed builder does not
            // switch verification off.
            log::warn(kConfigTarget, "Failed to get client config: " + config.error().text);
            auto fallback = try_default_client_context(unchecked);
            if (!fallback) {
                co_return HandshakeError{fallback.error(), HandshakeError::Kind::Configuration};
            }
            context = std::move(*fallback);
        }
        co_return co_await handshake_with(std::move(context), std::move(socket), server_name, unchecked);
    }

private:
    ClientConfigBuilder builder_;
};

// Stands in for the platform's TLS stack: OpenSSL with the system's default trust store.
class SystemTls final : public TlsConnector
{
public:
    TlsType type() const override { return TlsType::SystemTls; }

    asio::awaitable<Result<std::unique_ptr<TlsStream>, HandshakeError>>
    handshake(asio::ip::tcp::socket socket, std::string server_name, bool unchecked) override
    {
        // There is no second configuration to try here, so a failure means that the connector
        // itself is unavailable.
        auto context = try_default_client_context(unchecked);
        if (!context) {
            co_return HandshakeError{context.error(), HandshakeError::Kind::Unavailable};
        }
        co_return co_await handshake_with(std::move(*context), std::move(socket), server_name, unchecked);
    }
};

// An empty pointer means "not made yet": the getters fill it, and the setters can empty it again.
struct Connectors
{
    std::mutex mutex;
    std::shared_ptr<TlsConnector> portable;
    std::shared_ptr<TlsConnector> system;
};

Connectors& connectors()
{
    static Connectors instance;
    return instance;
}

// Emptying both slots makes the next request build the real connectors again, which undoes any
// replacement.
const bool g_reset_registered = process_state::register_reset([] {
    set_portable_tls(nullptr);
    set_system_tls(nullptr);
});

} // namespace

std::shared_ptr<TlsConnector> portable_tls()
{
    std::lock_guard lock(connectors().mutex);
    // Checked and filled under the one lock, so threads asking at the same time share a single
    // connector.
    if (!connectors().portable) {
        connectors().portable = std::make_shared<PortableTls>(verifier::build_tls_client_config);
    }
    return connectors().portable;
}

// Returns a separate connector and leaves the shared slot alone; set_portable_tls installs it if
// wanted.
std::shared_ptr<TlsConnector> make_portable_tls(ClientConfigBuilder builder)
{
    return std::make_shared<PortableTls>(std::move(builder));
}

std::shared_ptr<TlsConnector> system_tls()
{
    std::lock_guard lock(connectors().mutex);
    if (!connectors().system) {
        connectors().system = std::make_shared<SystemTls>();
    }
    return connectors().system;
}

// Callers that already hold the old connector keep it; later requests get the new one. The old one
// may be destroyed under the lock, so its destructor must not call back into these functions.
void set_portable_tls(std::shared_ptr<TlsConnector> connector)
{
    std::lock_guard lock(connectors().mutex);
    connectors().portable = std::move(connector);
}

void set_system_tls(std::shared_ptr<TlsConnector> connector)
{
    std::lock_guard lock(connectors().mutex);
    connectors().system = std::move(connector);
}

bool is_valid_server_name(std::string_view name)
{
    if (is_ip_address(std::string(name))) {
        return true;
    }
    if (name.empty() || name.size() > 253) {
        return false;
    }
    // Counts the bytes in the current label, so 0 means at the start of one.
    std::size_t label = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '.') {
            // An empty label is refused first, so a dot at index 0 never reads name[-1]. "a..b"
            // fails on the count and "a-.b" on the hyphen.
            if (label == 0 || name[i - 1] == '-') {
                return false;
            }
            label = 0;
            continue;
        }
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        // The count goes up only for an allowed character, and the 64th byte of a label is
        // refused.
        if (!ok || (label == 0 && c == '-') || ++label > 63) {
            return false;
        }
    }
    // The last label has no dot after it to trigger the hyphen check, so it is made here. A single
    // trailing dot, as in "host.", passes.
    return name.back() != '-';
}

} // namespace qel_common::tls
