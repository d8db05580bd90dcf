#include "socks5_client.h"

#include <array>
#include <vector>

namespace qel_common::proxy {

namespace asio = boost::asio;

namespace {

Error socks_error(std::string text)
{
    return make_error(ErrorKind::Other, std::move(text));
}

asio::awaitable<Result<void>> write_all(tcp::ByteStream& stream, const std::vector<std::uint8_t>& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        auto n = co_await stream.write_some(std::span(bytes).subspan(written));
        if (!n) {
            co_return n.error();
        }
        if (*n == 0) {
            co_return make_error(ErrorKind::WriteZero, "failed to write whole buffer");
        }
        written += *n;
    }
    co_return Result<void>{};
}

asio::awaitable<Result<void>> read_exact(tcp::ByteStream& stream, std::span<std::uint8_t> into)
{
    std::size_t got = 0;
    while (got < into.size()) {
        auto n = co_await stream.read_some(into.subspan(got));
        if (!n) {
            co_return n.error();
        }
        if (*n == 0) {
            co_return make_error(ErrorKind::UnexpectedEof, "failed to fill whole buffer");
        }
        got += *n;
    }
    co_return Result<void>{};
}

void append_text(std::vector<std::uint8_t>& out, std::string_view text)
{
    out.push_back(static_cast<std::uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

std::vector<std::uint8_t> connect_request(const TargetAddress& target)
{
    std::vector<std::uint8_t> request = {0x05, 0x01, 0x00};
    std::uint16_t port = 0;
    if (const auto* domain = std::get_if<DomainTarget>(&target)) {
        request.push_back(0x03);
        append_text(request, domain->host);
        port = domain->port;
    } else {
        const auto& endpoint = std::get<asio::ip::tcp::endpoint>(target);
        if (endpoint.address().is_v4()) {
            request.push_back(0x01);
            const auto bytes = endpoint.address().to_v4().to_bytes();
            request.insert(request.end(), bytes.begin(), bytes.end());
        } else {
            request.push_back(0x04);
            const auto bytes = endpoint.address().to_v6().to_bytes();
            request.insert(request.end(), bytes.begin(), bytes.end());
        }
        port = endpoint.port();
    }
    request.push_back(static_cast<std::uint8_t>(port >> 8));
    request.push_back(static_cast<std::uint8_t>(port & 0xFF));
    return request;
}

asio::awaitable<Result<void>> authenticate(tcp::ByteStream& stream, const ProxyCredentials& credentials)
{
    std::vector<std::uint8_t> request = {0x01};
    append_text(request, credentials.username);
    append_text(request, credentials.password);
    if (auto sent = co_await write_all(stream, request); !sent) {
        co_return sent;
    }
    std::array<std::uint8_t, 2> reply{};
    if (auto got = co_await read_exact(stream, reply); !got) {
        co_return got;
    }
    if (reply[0] != 0x01) {
        co_return socks_error("Invalid response version");
    }
    if (reply[1] != 0x00) {
        co_return socks_error("Password auth failure, code: " + std::to_string(reply[1]));
    }
    co_return Result<void>{};
}

} // namespace

std::string_view socks5_reply_text(std::uint8_t code)
{
    static constexpr std::array<std::string_view, 8> kTexts = {
        "General SOCKS server failure", "Connection not allowed by ruleset",
        "Network unreachable",          "Host unreachable",
        "Connection refused",           "TTL expired",
        "Command not supported",        "Address type not supported",
    };
    if (code >= 1 && code <= kTexts.size()) {
        return kTexts[code - 1];
    }
    return "Unknown error";
}

asio::awaitable<Result<void>> socks5_connect(tcp::ByteStream& stream, const TargetAddress& target,
                                             const std::optional<ProxyCredentials>& credentials)
{
    if (credentials && (credentials->username.size() > 255 || credentials->password.size() > 255)) {
        co_return socks_error("SOCKS5 user name or password longer than 255 bytes");
    }
    const std::vector<std::uint8_t> greeting =
        credentials ? std::vector<std::uint8_t>{0x05, 0x02, 0x00, 0x02} : std::vector<std::uint8_t>{0x05, 0x01, 0x00};
    if (auto sent = co_await write_all(stream, greeting); !sent) {
        co_return sent;
    }
    std::array<std::uint8_t, 2> choice{};
    if (auto got = co_await read_exact(stream, choice); !got) {
        co_return got;
    }
    if (choice[0] != 0x05) {
        co_return socks_error("Invalid response version");
    }
    switch (choice[1]) {
    case 0x00:
        break;
    case 0x02:
        if (!credentials) {
            co_return socks_error("Authorization required");
        }
        if (auto authenticated = co_await authenticate(stream, *credentials); !authenticated) {
            co_return authenticated;
        }
        break;
    case 0xFF:
        co_return socks_error("No acceptable auth methods");
    default:
        co_return socks_error("Unknown auth method");
    }
    if (auto sent = co_await write_all(stream, connect_request(target)); !sent) {
        co_return sent;
    }
    std::array<std::uint8_t, 4> head{};
    if (auto got = co_await read_exact(stream, head); !got) {
        co_return got;
    }
    if (head[0] != 0x05) {
        co_return socks_error("Invalid response version");
    }
    if (head[1] != 0x00) {
        co_return socks_error(std::string(socks5_reply_text(head[1])));
    }
    if (head[2] != 0x00) {
        co_return socks_error("Invalid reserved byte");
    }
    // BND.ADDR and BND.PORT, read to their exact end.
    std::size_t rest = 0;
    switch (head[3]) {
    case 0x01:
        rest = 4 + 2;
        break;
    case 0x04:
        rest = 16 + 2;
        break;
    case 0x03: {
        std::array<std::uint8_t, 1> length{};
        if (auto got = co_await read_exact(stream, length); !got) {
            co_return got;
        }
        rest = length[0] + 2u;
        break;
    }
    default:
        co_return socks_error("Unknown address type");
    }
    std::vector<std::uint8_t> bound(rest);
    co_return co_await read_exact(stream, bound);
}

} // namespace qel_common::proxy
