// The SOCKS5 server's bytes are outside input: the client never reads past them or crashes,
// whatever the server answers, in whatever pieces.

#include "proxy/socks5_client.h"
#include "runtime/block_on.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

namespace asio = boost::asio;
using namespace qel_common;

class MemoryStream final : public tcp::ByteStream
{
public:
    MemoryStream(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    {}

    asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> into) override
    {
        // The first byte, when present, sets how much each read may give.
        const std::size_t piece = size_ > 0 ? (data_[0] % 7) + 1 : 1;
        const std::size_t n = std::min({into.size(), size_ - offset_, piece});
        std::memcpy(into.data(), data_ + offset_, n);
        offset_ += n;
        co_return n;
    }
    asio::awaitable<Result<std::size_t>> write_some(std::span<const std::uint8_t> from) override
    {
        co_return from.size();
    }
    asio::awaitable<Result<void>> shutdown() override { co_return Result<void>{}; }
    std::optional<tcp::SocketAddress> local_address() const override { return std::nullopt; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    MemoryStream stream(data, size);
    const proxy::TargetAddress target = proxy::DomainTarget{"rs.example", 21116};
    const std::optional<proxy::ProxyCredentials> credentials =
        (data[0] & 0x80) ? std::optional(proxy::ProxyCredentials{"user", "pass"}) : std::nullopt;
    (void)runtime::block_on(proxy::socks5_connect(stream, target, credentials));
    return 0;
}
