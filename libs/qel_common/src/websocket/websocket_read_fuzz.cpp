// Server bytes after a canned 101 answer, through the adapter and Beast into the stream's read:
// no crash, no hang, one error at most and then the end; a keyed stream delivers nothing that
// does not open. The first input byte chooses keyed or not.

#include "bytes_codec/frame_cipher.h"
#include "runtime/block_on.h"
#include "stream/message_stream.h"
#include "tcp/byte_stream.h"
#include "websocket/websocket_transport.h"

#include <boost/beast/websocket/detail/hybi13.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

namespace asio = boost::asio;
using namespace qel_common;

// Answers the upgrade request written to it with 101 and the matching accept, then serves the
// fuzz input, then the end of the data.
class MemoryStream final : public tcp::ByteStream
{
public:
    explicit MemoryStream(std::string_view input)
        : input_(input)
    {}

    asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> into) override
    {
        std::string_view& source = answer_left_.empty() ? input_ : answer_left_;
        const std::size_t n = std::min(into.size(), source.size());
        std::copy_n(source.begin(), n, into.begin());
        source.remove_prefix(n);
        co_return n;
    }

    asio::awaitable<Result<std::size_t>> write_some(std::span<const std::uint8_t> from) override
    {
        if (answer_.empty()) {
            request_.append(reinterpret_cast<const char*>(from.data()), from.size());
            if (request_.find("\r\n\r\n") != std::string::npos) {
                answer();
            }
        }
        co_return from.size();
    }

    asio::awaitable<Result<void>> shutdown() override { co_return Result<void>{}; }
    std::optional<tcp::SocketAddress> local_address() const override { return std::nullopt; }

private:
    void answer()
    {
        const std::string name = "Sec-WebSocket-Key: ";
        const auto at = request_.find(name);
        const auto key = at == std::string::npos
                             ? std::string()
                             : request_.substr(at + name.size(), request_.find("\r\n", at) - at - name.size());
        boost::beast::websocket::detail::sec_ws_accept_type accept;
        boost::beast::websocket::detail::make_sec_ws_accept(accept, key);
        answer_ = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: " +
                  std::string(accept.data(), accept.size()) + "\r\n\r\n";
        answer_left_ = answer_;
    }

    std::string_view input_;
    std::string request_;
    std::string answer_;
    std::string_view answer_left_;
};

asio::awaitable<int> read_all(std::string_view input, bool keyed)
{
    auto transport =
        co_await websocket::websocket_client_handshake(std::make_unique<MemoryStream>(input), "fuzz.test", "/");
    if (!transport) {
        std::abort();
    }
    stream::WebSocketStream websocket;
    websocket.transport = std::move(*transport);
    if (keyed) {
        websocket.cipher.emplace(std::array<std::uint8_t, bytes_codec::kSessionKeyBytes>{});
    }
    const std::uint8_t hello[] = {1, 2, 3};
    (void)co_await stream::websocket_stream_send(websocket, hello);
    bool failed = false;
    for (std::size_t reads = 0; reads <= input.size() + 1; ++reads) {
        auto item = co_await stream::websocket_stream_read(websocket);
        if (item && !*item) {
            co_return 0;
        }
        if (!item && item.error().text.starts_with("WebSocket protocol error: ")) {
            // One protocol error, then the end.
            if (failed) {
                std::abort();
            }
            failed = true;
        }
    }
    // Every read takes input or ends: more reads than bytes cannot be.
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const bool keyed = (data[0] & 1) != 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    return runtime::block_on(read_all(input, keyed));
}
