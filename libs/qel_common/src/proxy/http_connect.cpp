/*
 * Builds an HTTP CONNECT request and runs the exchange that turns a connection to a proxy into a
 * tunnel. The request is collected in a BufferedStream and flushed, then the answer is read line
 * by line into one string until the empty line. The finished head goes to parse_response_head, and
 * only status 200 yields the stream. Reading stops at the head's last LF, so tunnel bytes received
 * with it remain in the stream's buffer.
 */
#include "http_connect.h"

#include "proxy/response_head.h"
#include "utf8.h"

#include <sodium.h>

namespace qel_common::proxy {

namespace asio = boost::asio;

namespace {

std::string base64(std::string_view bytes)
{
    // The encoded length counts a terminating NUL: one input byte gives 5, of which 4 are kept.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1); // the terminating NUL
    return out;
}

} // namespace

// The host is inserted as given, so an IPv6 address must arrive already in brackets. Credentials
// that are present but empty still produce the header, encoding just ":".
std::string http_connect_request(const ProxyDescriptor& descriptor, const std::string& host, std::uint16_t port)
{
    const std::string authority = host + ":" + std::to_string(port);
    std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    if (descriptor.credentials) {
        request += "Proxy-Authorization: Basic " +
                   base64(descriptor.credentials->username + ":" + descriptor.credentials->password) + "\r\n";
    }
    return request + "\r\n";
}

asio::awaitable<ProxyResult<std::unique_ptr<BufferedStream>>>
http_connect_exchange(std::unique_ptr<tcp::ByteStream> connection, const ProxyDescriptor& descriptor,
                      const TargetAddress& target)
{
    auto stream = std::make_unique<BufferedStream>(std::move(connection));
    const auto [host, port] = target_host_port(target);
    stream->buffer_write(http_connect_request(descriptor, host, port));
    if (auto flushed = co_await stream->flush(); !flushed) {
        co_return ProxyConnectError::io_error(flushed.error());
    }
    std::string head;
    for (;;) {
        // One byte past the budget is enough to know the head is too long.
        const std::size_t limit = kMaxResponseHeadLength + 1 - head.size();
        const std::size_t line_start = head.size();
        auto n = co_await stream->read_line(head, limit);
        if (!n) {
            co_return ProxyConnectError::io_error(n.error());
        }
        // A head cut off in mid-line ends here too: read_line first returns the partial line, then
        // 0 on the next call.
        if (*n == 0) {
            co_return ProxyConnectError::end_of_file();
        }
        // Checked before the UTF-8 test because a line cut at the limit may end inside a
        // character. It also keeps the next limit at 1 or more.
        if (head.size() > kMaxResponseHeadLength) {
            co_return ProxyConnectError::header_too_long(head.size());
        }
        // Checking line by line is enough, since an LF byte never occurs inside a multi-byte UTF-8
        // sequence.
        if (!utf8::is_valid(std::string_view(head).substr(line_start))) {
            co_return ProxyConnectError::io_error(
                make_error(ErrorKind::InvalidData, "stream did not contain valid UTF-8"));
        }
        if (head.size() >= 4 && head.ends_with("\r\n\r\n")) {
            break;
        }
    }
    auto status = parse_response_head(head);
    if (!status) {
        co_return status.error();
    }
    if (*status != 200) {
        co_return ProxyConnectError::http_code(*status);
    }
    co_return std::move(stream);
}

} // namespace qel_common::proxy
