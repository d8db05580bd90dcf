#include "proxy_url.h"

#include "fake_resolver.h"
#include "isolated_test.h"
#include "target_address.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

namespace qel_common::proxy {
namespace {

namespace asio = boost::asio;

template <class T>
T run(asio::awaitable<T> op)
{
    asio::io_context io;
    auto future = asio::co_spawn(io, std::move(op), asio::use_future);
    io.run();
    return future.get();
}

class ProxyUrl : public testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        resolver_ = std::make_shared<testing::FakeResolver>();
        resolver_->add("socks.example", {"192.0.2.50", "192.0.2.51"});
        resolver_->add("empty.example", {});
        resolver_->fail("broken.example", make_error(ErrorKind::Other, "Name or service not known"));
        set_resolver(resolver_);
    }

    ProxyResult<ProxyDescriptor> parse(const std::string& text) { return run(parse_proxy_url(text, 1234)); }

    std::shared_ptr<testing::FakeResolver> resolver_;
};

struct DescriptorCase
{
    const char* name;
    std::string url;
    ProxyKind kind;
    std::string host_or_address; // host for Http(S), the socket address text for Socks5
    std::string address_text;
    std::string host_name;
    std::optional<std::pair<std::string, std::string>> credentials = std::nullopt;
};

TEST_F(ProxyUrl, Descriptors)
{
    const DescriptorCase cases[] = {
        {"ip_and_port_without_scheme", "192.0.2.8:1080", ProxyKind::Socks5, "192.0.2.8:1080", "192.0.2.8:1080",
         "192.0.2.8"},
        {"ip_without_scheme", "192.0.2.8", ProxyKind::Socks5, "192.0.2.8:1080", "192.0.2.8:1080", "192.0.2.8"},
        {"socks5_ipv6", "socks5://[2001:db8::8]", ProxyKind::Socks5, "[2001:db8::8]:1080", "[2001:db8::8]:1080",
         "2001:db8::8"},
        {"socks5_name_resolved", "socks5://socks.example:1081", ProxyKind::Socks5, "192.0.2.50:1081", "192.0.2.50:1081",
         "192.0.2.50"},
        {"http_default_port", "http://192.0.2.8", ProxyKind::Http, "192.0.2.8", "192.0.2.8:80", "192.0.2.8"},
        {"http_explicit_default_port", "http://192.0.2.8:80", ProxyKind::Http, "192.0.2.8", "192.0.2.8:80",
         "192.0.2.8"},
        {"https_port", "https://192.0.2.8:8443", ProxyKind::Https, "192.0.2.8:8443", "192.0.2.8:8443", "192.0.2.8"},
        {"https_ipv6", "https://[2001:db8::1]", ProxyKind::Https, "[2001:db8::1]", "[2001:db8::1]:443", "2001:db8::1"},
        {"https_ipv6_port", "https://[2001:DB8::1]:8443", ProxyKind::Https, "[2001:db8::1]:8443", "[2001:db8::1]:8443",
         "2001:db8::1"},
        {"http_name_lower_cased", "HTTP://Proxy.Example:3128", ProxyKind::Http, "proxy.example:3128",
         "proxy.example:3128", "proxy.example"},
        {"credentials_decoded", "http://us%20er:p%40ss@192.0.2.8:3128", ProxyKind::Http, "192.0.2.8:3128",
         "192.0.2.8:3128", "192.0.2.8", std::pair<std::string, std::string>{"us er", "p@ss"}},
        {"user_without_password", "socks5://user@192.0.2.8", ProxyKind::Socks5, "192.0.2.8:1080", "192.0.2.8:1080",
         "192.0.2.8"},
        {"password_without_user", "socks5://:secret@192.0.2.8", ProxyKind::Socks5, "192.0.2.8:1080", "192.0.2.8:1080",
         "192.0.2.8", std::pair<std::string, std::string>{"", "secret"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse(c.url);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
        EXPECT_EQ(parsed->kind, c.kind);
        EXPECT_EQ(parsed->timeout_ms, 1234u);
        if (c.kind == ProxyKind::Socks5) {
            EXPECT_EQ(proxy_address_text(*parsed), c.host_or_address);
        } else {
            EXPECT_EQ(parsed->host, c.host_or_address);
        }
        EXPECT_EQ(proxy_address_text(*parsed), c.address_text);
        EXPECT_EQ(proxy_host_name(*parsed), c.host_name);
        ASSERT_EQ(parsed->credentials.has_value(), c.credentials.has_value());
        if (c.credentials) {
            EXPECT_EQ(parsed->credentials->username, c.credentials->first);
            EXPECT_EQ(parsed->credentials->password, c.credentials->second);
        }
    }
}

TEST_F(ProxyUrl, Failures)
{
    struct Case
    {
        const char* name;
        std::string url;
        std::string text;
    };
    const Case cases[] = {
        {"name_and_port_reads_as_scheme", "localhost:1080", "The url is error: localhost:1080"},
        {"ftp", "ftp://192.0.2.8:21", "The url is error: ftp"},
        {"ws", "ws://192.0.2.8", "The url is error: ws"},
        {"user_info_redacted", "user:pass@proxy:8080", "The url is error: user:***@proxy:8080"},
        {"user_info_redacted_last_at", "user:a@b@proxy:8080", "The url is error: user:***@proxy:8080"},
        // A URL that fails to parse is read again behind "socks5://": here as the host "http", which resolves to
        // nothing.
        {"bad_port_read_again_as_socks5", "http://192.0.2.8:99999", "The url parse error: empty host"},
        {"bad_port_without_scheme", "192.0.2.8:99999", "The url parse error: invalid port number"},
        {"bad_ipv6_without_scheme", "[2001:db8::g]:1080", "The url parse error: invalid IPv6 address"},
        {"forbidden_host_character", "a<b:1080", "The url parse error: invalid domain character"},
        {"resolver_failure", "socks5://broken.example", "IO Error: Name or service not known"},
        {"resolver_empty", "socks5://empty.example", "The url parse error: empty host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse(c.url);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error().text(), c.text);
    }
}

TEST_F(ProxyUrl, SocksNameResolvedWithItsPortAndIpLiteralsNever)
{
    ASSERT_TRUE(parse("socks5://socks.example").has_value());
    ASSERT_TRUE(parse("socks5://192.0.2.8:1").has_value());
    ASSERT_TRUE(parse("http://socks.example").has_value());
    const auto questions = resolver_->questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], (std::pair<std::string, std::uint16_t>{"socks.example", 1080}));
}

TEST_F(ProxyUrl, SetProxyAuthReplacesCredentialsWhole)
{
    auto parsed = parse("http://a:b@192.0.2.8");
    ASSERT_TRUE(parsed.has_value());
    set_proxy_auth(*parsed, "user", "");
    EXPECT_EQ(parsed->credentials->username, "user");
    EXPECT_EQ(parsed->credentials->password, "");
}

TEST_F(ProxyUrl, AddDefaultPort)
{
    EXPECT_EQ(add_default_port("proxyhost", 80), "proxyhost:80");
    EXPECT_EQ(add_default_port("proxyhost:8080", 80), "proxyhost:8080");
    EXPECT_EQ(add_default_port("[2001:db8::1]", 443), "[2001:db8::1]:443");
    EXPECT_EQ(add_default_port("[2001:db8::1]:8443", 443), "[2001:db8::1]:8443");
}

TEST_F(ProxyUrl, ResolveProxyAddress)
{
    resolver_->add("proxyhost", {"192.0.2.60"});
    struct Case
    {
        const char* name;
        ProxyKind kind;
        std::string host;
        std::string expected; // endpoint text, or the error text
        bool ok = true;
    };
    const Case cases[] = {
        {"http_default_port", ProxyKind::Http, "proxyhost", "192.0.2.60:80"},
        {"https_default_port", ProxyKind::Https, "proxyhost", "192.0.2.60:443"},
        {"explicit_port", ProxyKind::Http, "proxyhost:8080", "192.0.2.60:8080"},
        {"bad_port_falls_back", ProxyKind::Http, "proxyhost:abc", "192.0.2.60:80"},
        {"ipv4_literal", ProxyKind::Http, "192.0.2.8:3128", "192.0.2.8:3128"},
        {"ipv6_literal", ProxyKind::Https, "[2001:db8::1]", "[2001:db8::1]:443"},
        {"ipv6_literal_with_port", ProxyKind::Https, "[2001:db8::1]:8443", "[2001:db8::1]:8443"},
        {"no_address", ProxyKind::Http, "empty.example:81", "The proxy address resolution failed: empty.example:81",
         false},
        {"resolver_error", ProxyKind::Http, "broken.example", "IO Error: Name or service not known", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyDescriptor descriptor;
        descriptor.kind = c.kind;
        descriptor.host = c.host;
        const auto resolved = run(resolve_proxy_address(descriptor));
        ASSERT_EQ(resolved.has_value(), c.ok);
        EXPECT_EQ(c.ok ? endpoint_text(*resolved) : resolved.error().text(), c.expected);
    }
}

TEST(ProxyUrlErrors, DebugFormsNameTheVariant)
{
    EXPECT_EQ(ProxyConnectError::http_code(407).debug(), "HttpCode200(407)");
    EXPECT_EQ(ProxyConnectError::end_of_file().debug(), "EndOfFile");
    EXPECT_EQ(ProxyConnectError::bad_scheme("ftp").debug(), "UrlBadScheme(\"ftp\")");
    EXPECT_EQ(ProxyConnectError::native_tls(make_error(ErrorKind::Other, "bad cert")).text(),
              "The native tls error: bad cert");
    EXPECT_EQ(ProxyConnectError::header_too_long(4097).text(), "The maximum response header length is exceeded: 4097");
}

} // namespace
} // namespace qel_common::proxy
