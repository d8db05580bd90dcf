/*
 * Numbers each handshake by its place in the call record, looks that number up in the script, and
 * then either passes the socket on or ends the attempt itself. The mutex covers only the record
 * and the lookup. It is released before any co_await, because a suspended coroutine may resume on
 * another thread.
 */
#include "fake_tls_connector.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qel_common::testing {

namespace asio = boost::asio;

FakeTlsConnector::FakeTlsConnector(std::shared_ptr<tls::TlsConnector> real)
    : real_(std::move(real))
{}

void FakeTlsConnector::script(int attempt, Outcome outcome)
{
    std::lock_guard lock(mutex_);
    script_[attempt] = outcome;
}

std::vector<FakeTlsConnector::Call> FakeTlsConnector::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

asio::awaitable<Result<std::unique_ptr<tls::TlsStream>, tls::HandshakeError>>
FakeTlsConnector::handshake(asio::ip::tcp::socket socket, std::string server_name, bool unchecked)
{
    Outcome outcome = Outcome::Pass;
    {
        std::lock_guard lock(mutex_);
        boost::system::error_code ec;
        // The error_code overload keeps a closed socket from throwing; its address is then
        // recorded as an empty endpoint.
        calls_.push_back({server_name, unchecked, socket.local_endpoint(ec)});
        // The size already includes this call, so the first handshake looks up 1 and the third
        // looks up 3.
        if (const auto it = script_.find(static_cast<int>(calls_.size())); it != script_.end()) {
            outcome = it->second;
        }
    }
    switch (outcome) {
    case Outcome::Pass:
        co_return co_await real_->handshake(std::move(socket), std::move(server_name), unchecked);
    case Outcome::Certificate:
        // The socket was not moved on, so it closes when the coroutine's frame is destroyed.
        co_return tls::HandshakeError{make_error(ErrorKind::Other, "certificate verify failed"),
                                      tls::HandshakeError::Kind::Certificate};
    case Outcome::Other:
        co_return tls::HandshakeError{make_error(ErrorKind::ConnectionReset, "handshake failed")};
    case Outcome::Unavailable:
        co_return tls::HandshakeError{make_error(ErrorKind::Other, std::string(kUnavailable)),
                                      tls::HandshakeError::Kind::Unavailable};
    case Outcome::BrokenConfiguration: {
        // The local pointer keeps this connector alive until the awaited handshake is done.
        auto broken = tls::make_portable_tls([](bool) -> Result<std::shared_ptr<verifier::TlsClientConfig>> {
            return make_error(ErrorKind::Other, std::string(kBrokenConfiguration));
        });
        co_return co_await broken->handshake(std::move(socket), std::move(server_name), unchecked);
    }
    case Outcome::Hang: {
        // Waits until the caller's deadline cancels it; the timer never fires on its own.
        asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
        // Cancellation makes this wait throw operation_aborted, so the handshake ends with an
        // exception and not with the error below.
        co_await timer.async_wait(asio::use_awaitable);
        co_return tls::HandshakeError{make_error(ErrorKind::Other, "unreachable")};
    }
    }
    // Needed for a value outside the enum, since a coroutine with a result must not run off its
    // end.
    co_return tls::HandshakeError{make_error(ErrorKind::Other, "unreachable")};
}

} // namespace qel_common::testing
