#pragma once

// The buffered proxy connection: an 8192-byte read buffer in front of a byte stream, so that
// tunnel bytes the proxy sent right behind its answer stay readable. Writes of the tunnel pass
// straight through; the request is collected and flushed whole.

#include "tcp/byte_stream.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace qel_common::proxy {

inline constexpr std::size_t kProxyBufferSize = 8192;

class BufferedStream final : public tcp::ByteStream
{
public:
    explicit BufferedStream(std::unique_ptr<tcp::ByteStream> next);

    boost::asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> into) override;
    boost::asio::awaitable<Result<std::size_t>> write_some(std::span<const std::uint8_t> from) override;
    boost::asio::awaitable<Result<void>> shutdown() override;
    std::optional<tcp::SocketAddress> local_address() const override;

    // Appends bytes up to and including the next LF, at most `limit` bytes; 0 appended means the
    // peer ended its data.
    boost::asio::awaitable<Result<std::size_t>> read_line(std::string& line, std::size_t limit);

    void buffer_write(std::string_view bytes);
    // Writes out every collected byte; a write that takes nothing fails as write zero.
    boost::asio::awaitable<Result<void>> flush();

    std::size_t buffered() const { return end_ - begin_; }

private:
    boost::asio::awaitable<Result<std::size_t>> fill();
    boost::asio::awaitable<Result<std::size_t>> read_buffered(std::span<std::uint8_t> into);
    boost::asio::awaitable<Result<std::size_t>> flush_then_write(std::span<const std::uint8_t> from);

    std::unique_ptr<tcp::ByteStream> next_;
    std::vector<std::uint8_t> read_buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::string write_buffer_;
};

} // namespace qel_common::proxy
