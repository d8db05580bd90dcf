/*
 * Runs an OpenSSL client session directly on a non-blocking TCP socket from asio coroutines. The
 * constructor ties a custom BIO to the socket's descriptor, and handshake, read_some, write_some
 * and shutdown each hand one SSL_* call to drive, which repeats it until it finishes and suspends
 * on socket readiness in between. A failed call leaves its cause in OpenSSL's per-thread error
 * queue and in errno; failure turns both into one error_code, which the stream methods translate
 * into a Result.
 */
#include "tls_stream.h"

#include "runtime/error_kinds.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <openssl/bio.h>
#include <openssl/err.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <stdexcept>

namespace qel_common::tls {

namespace asio = boost::asio;

namespace {

// The data pointer carries the descriptor number itself, not an address. The BIO has no destroy
// callback, so freeing the SSL object leaves the descriptor open; socket_ owns it.
int bio_fd(BIO* bio)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

bool would_block(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// OpenSSL's socket BIO writes with write(2); this one sends with MSG_NOSIGNAL, so a peer that
// went away costs an error, never SIGPIPE.
int bio_write(BIO* bio, const char* data, int length)
{
    // SSL_get_error reads these flags to tell "wait" from "failed", so a flag left by an earlier
    // call would make a real error look like a wait.
    BIO_clear_retry_flags(bio);
    const auto n = ::send(bio_fd(bio), data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (n < 0 && would_block(errno)) {
        BIO_set_retry_write(bio);
    }
    return static_cast<int>(n);
}

int bio_read(BIO* bio, char* data, int length)
{
    BIO_clear_retry_flags(bio);
    const auto n = ::recv(bio_fd(bio), data, static_cast<std::size_t>(length), 0);
    if (n < 0 && would_block(errno)) {
        BIO_set_retry_read(bio);
    }
    // A peer that closed gives 0 here with no retry flag and no new errno, which drive passes to
    // failure as an end of the connection.
    return static_cast<int>(n);
}

long bio_ctrl(BIO*, int command, long, void*)
{
    // OpenSSL flushes the BIO after handshake messages and needs a positive answer. Nothing is
    // buffered here, so there is nothing to do; 0 declines the other commands.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int bio_create(BIO* bio)
{
    // BIO_read and BIO_write refuse a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* socket_method()
{
    // Made once, on first use, and kept for the life of the process because live BIOs point to it.
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket without SIGPIPE");
        if (made != nullptr) {
            BIO_meth_set_write(made, bio_write);
            BIO_meth_set_read(made, bio_read);
            BIO_meth_set_ctrl(made, bio_ctrl);
            BIO_meth_set_create(made, bio_create);
        }
        return made;
    }();
    return method;
}

// The error of a failed SSL call, as asio's TLS stream reports it.
boost::system::error_code failure(int ssl_error, int saved_errno)
{
    // Takes the oldest queued error as the cause, then drops the rest so that they can't be blamed
    // on a later call on this thread.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (ssl_error == SSL_ERROR_ZERO_RETURN) {
        return asio::error::eof;
    }
    // A connection cut without close_notify can arrive as this protocol error or as
    // SSL_ERROR_SYSCALL with errno 0; both end up as stream_truncated.
    if (ssl_error == SSL_ERROR_SSL && ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
        return asio::ssl::error::stream_truncated;
    }
    if (code != 0) {
        return {static_cast<int>(code), asio::error::get_ssl_category()};
    }
    if (ssl_error == SSL_ERROR_SYSCALL) {
        // No error number: the peer closed the connection without a TLS close.
        return saved_errno != 0 ? boost::system::error_code(saved_errno, boost::system::system_category())
                                : boost::system::error_code(asio::ssl::error::stream_truncated);
    }
    return asio::ssl::error::unexpected_result;
}

bool is_end_of_data(const boost::system::error_code& ec)
{
    return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated;
}

} // namespace

TlsStream::TlsStream(std::shared_ptr<asio::ssl::context> context, asio::ip::tcp::socket socket)
    : context_(std::move(context))
    , socket_(std::move(socket))
    , ssl_(SSL_new(context_->native_handle()))
{
    BIO* bio = socket_method() != nullptr ? BIO_new(socket_method()) : nullptr;
    if (!ssl_ || bio == nullptr) {
        BIO_free(bio);
        throw std::runtime_error("no memory for a TLS stream");
    }
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(socket_.native_handle())));
    // From here the SSL object owns the BIO. One reference covers both directions because the same
    // BIO is passed twice.
    SSL_set_bio(ssl_.get(), bio, bio);
    SSL_set_connect_state(ssl_.get());
    SSL_set_mode(ssl_.get(), SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    boost::system::error_code ignored;
    // On a blocking socket, send and recv would stall the io thread instead of returning EAGAIN
    // for drive to wait on.
    socket_.native_non_blocking(true, ignored);
}

template <class Call>
asio::awaitable<boost::system::error_code> TlsStream::drive(Call call, int& result)
{
    for (;;) {
        // SSL_get_error also looks at the thread's error queue, so an entry left by other code
        // would turn a success into a failure. Cleared on each turn, as other coroutines may run
        // on this thread during the wait.
        ERR_clear_error();
        errno = 0;
        result = call();
        // Saved at once, before a further library call can change errno.
        const int saved_errno = errno;
        const int ssl_error = SSL_get_error(ssl_.get(), result);
        if (ssl_error == SSL_ERROR_NONE) {
            co_return boost::system::error_code{};
        }
        if (ssl_error != SSL_ERROR_WANT_READ && ssl_error != SSL_ERROR_WANT_WRITE) {
            co_return failure(ssl_error, saved_errno);
        }
        // OpenSSL chooses the direction, not the caller: a read may first have to send, and a
        // write may first have to receive.
        const auto wait =
            ssl_error == SSL_ERROR_WANT_READ ? asio::ip::tcp::socket::wait_read : asio::ip::tcp::socket::wait_write;
        auto [ec] = co_await socket_.async_wait(wait, asio::as_tuple(asio::use_awaitable));
        if (ec) {
            co_return ec;
        }
    }
}

asio::awaitable<boost::system::error_code> TlsStream::handshake()
{
    int result = 0;
    co_return co_await drive([this] { return SSL_do_handshake(ssl_.get()); }, result);
}

asio::awaitable<Result<std::size_t>> TlsStream::read_some(std::span<std::uint8_t> into)
{
    // Zero also means end of data, so a caller can take it as the end only when it passed a
    // non-empty buffer.
    if (into.empty()) {
        co_return std::size_t{0};
    }
    const int length = static_cast<int>(std::min<std::size_t>(into.size(), INT_MAX));
    int result = 0;
    const auto ec = co_await drive([&] { return SSL_read(ssl_.get(), into.data(), length); }, result);
    // A peer that closes without close_notify ends the data as a clean close does.
    if (is_end_of_data(ec)) {
        co_return std::size_t{0};
    }
    if (ec) {
        co_return runtime::from_error_code(ec);
    }
    co_return static_cast<std::size_t>(result);
}

asio::awaitable<Result<std::size_t>> TlsStream::write_some(std::span<const std::uint8_t> from)
{
    if (from.empty()) {
        co_return std::size_t{0};
    }
    const int length = static_cast<int>(std::min<std::size_t>(from.size(), INT_MAX));
    int result = 0;
    // A retry repeats the same pointer and length, so the caller's bytes must stay in place and
    // unchanged until this coroutine finishes.
    const auto ec = co_await drive([&] { return SSL_write(ssl_.get(), from.data(), length); }, result);
    if (ec) {
        co_return runtime::from_error_code(ec);
    }
    co_return static_cast<std::size_t>(result);
}

asio::awaitable<Result<void>> TlsStream::shutdown()
{
    // Sends close_notify; the peer's own close is not awaited, as this ends only our direction.
    int result = 0;
    const auto ec = co_await drive(
        [this] {
            const int sent = SSL_shutdown(ssl_.get());
            // SSL_shutdown gives 0 once close_notify is sent but the peer's has not come. drive
            // would take 0 for a failure, so it becomes 1.
            return sent == 0 ? 1 : sent;
        },
        result);
    // A peer that is already gone leaves nothing to close, so it counts as success.
    if (ec && !is_end_of_data(ec)) {
        co_return runtime::from_error_code(ec);
    }
    co_return Result<void>{};
}

std::optional<tcp::SocketAddress> TlsStream::local_address() const
{
    boost::system::error_code ec;
    const auto address = socket_.local_endpoint(ec);
    if (ec) {
        return std::nullopt;
    }
    return address;
}

} // namespace qel_common::tls
