/*
 * Wraps a byte stream with a read buffer and a collecting write buffer. Unread bytes lie in
 * read_buffer_ between begin_ and end_; line reads and small reads drain that range, and fill() is
 * called only once it is empty. Large reads skip the buffer, but only when nothing is left in it,
 * so the byte order holds. Collected writes go out on flush(), on shutdown() or ahead of the next
 * direct write.
 */
#include "buffered_stream.h"

#include <algorithm>
#include <cstring>

namespace qel_common::proxy {

namespace asio = boost::asio;

BufferedStream::BufferedStream(std::unique_ptr<tcp::ByteStream> next)
    : next_(std::move(next))
    , read_buffer_(kProxyBufferSize)
{
    // Only capacity is reserved: an empty write_buffer_ is what tells write_some that nothing is
    // waiting. The read buffer has its full size from the start because it is handed out as a span
    // to read into.
    write_buffer_.reserve(kProxyBufferSize);
}

asio::awaitable<Result<std::size_t>> BufferedStream::fill()
{
    // Drops whatever the range still held, so callers must have drained it first. A failed read
    // leaves the buffer empty.
    begin_ = 0;
    end_ = 0;
    auto n = co_await next_->read_some(read_buffer_);
    if (n) {
        end_ = *n;
    }
    co_return n;
}

asio::awaitable<Result<std::size_t>> BufferedStream::read_some(std::span<std::uint8_t> into)
{
    // A read as large as the buffer gains nothing from it: the tunnel's own read, without a
    // coroutine of ours around it.
    if (begin_ == end_ && into.size() >= read_buffer_.size()) {
        return next_->read_some(into);
    }
    return read_buffered(into);
}

asio::awaitable<Result<std::size_t>> BufferedStream::read_buffered(std::span<std::uint8_t> into)
{
    // Without this, a zero-length read on an empty buffer would wait for the peer.
    if (into.empty()) {
        co_return std::size_t{0};
    }
    if (begin_ == end_) {
        auto filled = co_await fill();
        if (!filled || *filled == 0) {
            co_return filled;
        }
    }
    // Hands out only what is buffered, without waiting for more: with 5 bytes left, a 64-byte read
    // returns 5.
    const std::size_t n = std::min(into.size(), end_ - begin_);
    std::memcpy(into.data(), read_buffer_.data() + begin_, n);
    begin_ += n;
    co_return n;
}

asio::awaitable<Result<std::size_t>> BufferedStream::read_line(std::string& line, std::size_t limit)
{
    std::size_t appended = 0;
    while (appended < limit) {
        if (begin_ == end_) {
            auto filled = co_await fill();
            if (!filled) {
                co_return filled.error();
            }
            if (*filled == 0) {
                break;
            }
        }
        const auto* start = read_buffer_.data() + begin_;
        // The search stops at the limit, so an LF beyond it stays buffered. With 100 bytes
        // buffered and 30 still allowed, only 30 are searched and taken.
        const std::size_t room = std::min(end_ - begin_, limit - appended);
        const auto* lf = static_cast<const std::uint8_t*>(std::memchr(start, '\n', room));
        const std::size_t take = lf ? static_cast<std::size_t>(lf - start) + 1 : room;
        line.append(reinterpret_cast<const char*>(start), take);
        begin_ += take;
        appended += take;
        if (lf) {
            break;
        }
    }
    co_return appended;
}

asio::awaitable<Result<std::size_t>> BufferedStream::write_some(std::span<const std::uint8_t> from)
{
    // Tunnel writes pass straight through; only a request still collected goes out first.
    if (write_buffer_.empty()) {
        return next_->write_some(from);
    }
    return flush_then_write(from);
}

asio::awaitable<Result<std::size_t>> BufferedStream::flush_then_write(std::span<const std::uint8_t> from)
{
    if (auto flushed = co_await flush(); !flushed) {
        co_return flushed.error();
    }
    co_return co_await next_->write_some(from);
}

void BufferedStream::buffer_write(std::string_view bytes)
{
    write_buffer_.append(bytes);
}

asio::awaitable<Result<void>> BufferedStream::flush()
{
    std::size_t written = 0;
    while (written < write_buffer_.size()) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(write_buffer_.data()) + written;
        auto n = co_await next_->write_some({data, write_buffer_.size() - written});
        if (!n) {
            co_return n.error();
        }
        // A write that takes nothing would otherwise repeat this loop forever.
        if (*n == 0) {
            co_return make_error(ErrorKind::WriteZero, "failed to write whole buffer");
        }
        written += *n;
    }
    // Cleared only after the last byte is out; from then on write_some passes straight through.
    write_buffer_.clear();
    co_return Result<void>{};
}

asio::awaitable<Result<void>> BufferedStream::shutdown()
{
    if (auto flushed = co_await flush(); !flushed) {
        co_return flushed;
    }
    co_return co_await next_->shutdown();
}

std::optional<tcp::SocketAddress> BufferedStream::local_address() const
{
    return next_->local_address();
}

} // namespace qel_common::proxy
