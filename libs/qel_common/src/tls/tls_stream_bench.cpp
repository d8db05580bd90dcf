// 64 KiB messages over the portable TLS stream (asio, the handshake of the portable stack)
// against plain blocking OpenSSL SSL_write/SSL_read, each on a loopback TCP connection to the
// same OpenSSL server thread that takes the message and answers one byte, one cipher for both.

#include "bench_ratio.h"
#include "certificate_factory.h"
#include "tls/tls_connector.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// A TLS record carries at most 16 KiB of plaintext, so one message takes at least four records.
constexpr std::size_t kMessageBytes = 64 * 1024;
// The server accepts this suite alone, and only TLS 1.3, so both clients must end up with it.
constexpr const char* kCipher = "TLS_AES_128_GCM_SHA256";

void set_no_delay(int fd)
{
    const int one = 1;
    // Keeps Nagle's algorithm from holding back a small segment, such as the one-byte answer,
    // until earlier data is acknowledged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

SSL_CTX* server_context()
{
    // Built on first use and shared by the server threads of both benchmarks; kept until the
    // process ends.
    static SSL_CTX* ctx = [] {
        const qel_common::testing::CertificateFactory factory;
        const auto pem = factory.server({{"localhost"}, {}});
        SSL_CTX* made = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_min_proto_version(made, TLS1_3_VERSION);
        SSL_CTX_set_ciphersuites(made, kCipher);
        // The memory BIOs read from pem without copying it, so pem has to outlive them.
        BIO* cert = BIO_new_mem_buf(pem.certificate.data(), static_cast<int>(pem.certificate.size()));
        BIO* key = BIO_new_mem_buf(pem.key.data(), static_cast<int>(pem.key.size()));
        X509* x509 = PEM_read_bio_X509(cert, nullptr, nullptr, nullptr);
        EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
        if (SSL_CTX_use_certificate(made, x509) != 1 || SSL_CTX_use_PrivateKey(made, pkey) != 1) {
            throw std::runtime_error("server certificate");
        }
        // The context holds its own references to the certificate and key, so the local ones can
        // go.
        X509_free(x509);
        EVP_PKEY_free(pkey);
        BIO_free(cert);
        BIO_free(key);
        return made;
    }();
    return ctx;
}

// One TLS server connection on a thread of its own: reads whole messages, answers one byte each.
class MessageServer
{
public:
    // The socket listens before the constructor returns, so a client may connect at once: its
    // connection waits in the backlog until the thread accepts it.
    MessageServer()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 1);
        // The address was bound with port 0, which lets the kernel pick a free port; this reads
        // back the one it chose.
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        // Started last, because serve uses listener_ from its first line.
        thread_ = std::thread([this] { serve(); });
    }
    ~MessageServer()
    {
        // serve returns after its single client has gone, so the client's connection must be
        // closed before this destructor runs, or the join waits on it.
        thread_.join();
        close(listener_);
    }
    std::uint16_t port() const { return port_; }

private:
    void serve()
    {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        set_no_delay(fd);
        SSL* ssl = SSL_new(server_context());
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::vector<std::uint8_t> buffer(kMessageBytes);
            for (;;) {
                std::size_t received = 0;
                // One SSL_read returns data from a single record at most, so a message is gathered
                // over several reads.
                while (received < kMessageBytes) {
                    const int n = SSL_read(ssl, buffer.data() + received, static_cast<int>(kMessageBytes - received));
                    if (n <= 0) {
                        break;
                    }
                    received += static_cast<std::size_t>(n);
                }
                const std::uint8_t ack = 1;
                // A short message is how the loop normally ends: the client closed, SSL_read
                // returned no data, and no answer is due.
                if (received < kMessageBytes || SSL_write(ssl, &ack, 1) != 1) {
                    break;
                }
            }
        }
        SSL_free(ssl);
        close(fd);
        ERR_clear_error();
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// Holds a reference to state across suspensions; the caller keeps it valid by running the
// io_context to its end before returning.
asio::awaitable<void> portable_run(benchmark::State& state, std::uint16_t port)
{
    tcp::socket socket(co_await asio::this_coro::executor);
    co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port}, asio::use_awaitable);
    socket.set_option(tcp::no_delay(true));
    // Unchecked: the server's certificate is the bench's own; the record layer is what is measured.
    auto stream = co_await qel_common::tls::portable_tls()->handshake(std::move(socket), "localhost", true);
    if (!stream) {
        state.SkipWithError(stream.error().error.text.c_str());
        co_return;
    }
    const std::vector<std::uint8_t> message(kMessageBytes, 0x5a);
    // One iteration is a full round trip. Waiting for the answer puts the server's decryption
    // inside the measured time and keeps a single message in flight.
    for (auto _ : state) {
        std::size_t sent = 0;
        while (sent < message.size()) {
            auto n = co_await (*stream)->write_some({message.data() + sent, message.size() - sent});
            if (!n || *n == 0) {
                state.SkipWithError("write failed");
                co_return;
            }
            sent += *n;
        }
        std::uint8_t ack = 0;
        auto n = co_await (*stream)->read_some({&ack, 1});
        if (!n || *n != 1) {
            state.SkipWithError("no answer");
            co_return;
        }
    }
    // Counts the message bytes only, not the one-byte answers.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageBytes));
}

void BM_PortableTlsStream(benchmark::State& state)
{
    MessageServer server;
    asio::io_context io;
    asio::co_spawn(io, portable_run(state, server.port()), asio::detached);
    // Returns when the coroutine has ended and its frame, with the stream in it, is destroyed.
    // That closes the connection, so the server's destructor can join its thread.
    io.run();
}
// Wall time, since the work is shared with the server thread, whose CPU time this thread's clock
// would miss.
BENCHMARK(BM_PortableTlsStream)->UseRealTime();

void BM_PlainOpenSsl(benchmark::State& state)
{
    MessageServer server;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.port());
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    set_no_delay(fd);
    // A new client context does not verify certificates by default, which matches the unchecked
    // handshake of the portable run.
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_ciphersuites(ctx, kCipher);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) != 1) {
        state.SkipWithError("handshake failed");
    } else {
        const std::vector<std::uint8_t> message(kMessageBytes, 0x5a);
        for (auto _ : state) {
            std::uint8_t ack = 0;
            // On a blocking socket SSL_write returns after the whole message is written, so one
            // call does the work of the write loop in portable_run.
            if (SSL_write(ssl, message.data(), static_cast<int>(message.size())) != static_cast<int>(message.size()) ||
                SSL_read(ssl, &ack, 1) != 1) {
                state.SkipWithError("transfer failed");
                break;
            }
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageBytes));
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    // Ends the server's read loop if it is still waiting; server is destroyed after this, as it
    // was declared first.
    close(fd);
}
BENCHMARK(BM_PlainOpenSsl)->UseRealTime();

} // namespace

// The names must match the registered benchmarks, including the "/real_time" suffix that
// UseRealTime adds.
VARNO_BENCH_RATIO(tls_stream, "portable TLS stream vs plain OpenSSL, 64 KiB messages, loopback",
                  "BM_PortableTlsStream/real_time", "BM_PlainOpenSsl/real_time", 0.85);
