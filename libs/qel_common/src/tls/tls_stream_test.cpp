/*
 * Checks the portable stack's TLS stream against a real TLS peer. The fixture puts stunnel in
 * front of a scripted plain-TCP server, and open connects to it and completes the handshake. The
 * test then sends and receives at the same time through one stream and compares what comes back
 * with what went out. Errors travel as strings out of the coroutines, where an empty string means
 * success.
 */
#include "tls_stream.h"

#include "certificate_factory.h"
#include "isolated_test.h"
#include "proxy_peers.h"
#include "runtime/block_on.h"
#include "scripted_server.h"
#include "tls/tls_connector.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <numeric>

namespace qel_common::tls {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

// The portable stack's stream to stunnel, which hands the plain bytes to `backend`.
class TlsStreamPeers : public testing::IsolatedTest
{
protected:
    std::uint16_t tls_front(const testing::ScriptedServer& backend)
    {
        // The certificate names localhost, the host name that open passes to the handshake.
        const auto certificate = testing::CertificateFactory::write(
            scratch(), "server", testing::CertificateFactory().server({{"localhost"}, {"127.0.0.1"}}));
        peer_ = testing::start_stunnel(scratch(), certificate.first, certificate.second, backend.port());
        EXPECT_TRUE(peer_.failure.empty()) << peer_.failure;
        return peer_.port;
    }

    // The certificate is the test's own; what is checked here is the stream, not the chain.
    static asio::awaitable<Result<std::unique_ptr<TlsStream>, HandshakeError>> open(std::uint16_t port)
    {
        asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
        co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port}, asio::as_tuple(asio::use_awaitable));
        co_return co_await portable_tls()->handshake(std::move(socket), "localhost", true);
    }

    testing::Peer peer_;
};

TEST_F(TlsStreamPeers, LargeTransferBothWaysAtOnce)
{
    testing::ScriptedServer echo(testing::echo_script());
    const auto port = tls_front(echo);
    // Far more than the socket buffers hold, so both directions wait for the socket in turn.
    std::vector<std::uint8_t> out(4 * 1024 * 1024);
    // The bytes count 0 to 255 and wrap around, so lost or repeated data shows up as a mismatch
    // unless its length is a multiple of 256.
    std::iota(out.begin(), out.end(), std::uint8_t{0});
    std::vector<std::uint8_t> in(out.size());
    const auto error = runtime::block_on([&]() -> asio::awaitable<std::string> {
        auto stream = co_await open(port);
        if (!stream) {
            co_return stream.error().error.text;
        }
        // Sending and receiving have to overlap: the echo fills the buffers on the way back, and
        // with no one reading, the writes would stop making progress too.
        auto send = [&]() -> asio::awaitable<std::string> {
            for (std::size_t sent = 0; sent < out.size();) {
                auto n = co_await (*stream)->write_some({out.data() + sent, out.size() - sent});
                if (!n || *n == 0) {
                    co_return n ? "wrote nothing" : n.error().text;
                }
                sent += *n;
            }
            co_return "";
        };
        auto receive = [&]() -> asio::awaitable<std::string> {
            for (std::size_t got = 0; got < in.size();) {
                // Reads of 1000 bytes are smaller than a full record, so decrypted bytes often
                // remain inside OpenSSL while the socket is quiet. The stream must try SSL_read
                // before it waits, or it would hang here.
                auto n = co_await (*stream)->read_some({in.data() + got, std::min<std::size_t>(in.size() - got, 1000)});
                if (!n || *n == 0) {
                    co_return n ? "ended after " + std::to_string(got) : n.error().text;
                }
                got += *n;
            }
            co_return "";
        };
        // Waits for both directions. Failures come back as text, not as exceptions, so both
        // messages can be joined into one.
        const auto [sent, received] = co_await (send() && receive());
        co_return sent + received;
    }());
    EXPECT_EQ(error, "");
    EXPECT_TRUE(in == out);
}

} // namespace
} // namespace qel_common::tls
