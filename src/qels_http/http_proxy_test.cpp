/*
 * Sends requests through real proxy processes on loopback and checks when a configured proxy is
 * used, refused or left out. The shared fixture starts the origins and two sets of proxies once
 * per test suite, and installs trust again before each test. A test stores its proxy with
 * use_proxy, then get builds a new client and sends one request. Whether traffic passed through
 * tinyproxy is judged by the change in its forwarded count, so tests that check this read the
 * count before sending.
 */
#include "http_client.h"

#include "config/option_scopes.h"
#include "https_peers.h"
#include "isolated_test.h"
#include "runtime/block_on.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace libtarnwick::qels_http {
namespace {

namespace fs = std::filesystem;
using qel_common::tls::TlsType;
using testing::https_url;
using testing::Peers;
using testing::Proxies;
using testing::ScriptedServer;

class HttpClientProxyTest : public qel_common::testing::IsolatedTest
{
protected:
    static void SetUpTestSuite()
    {
        base_ = fs::temp_directory_path() / ("varno-proxy-" + std::to_string(getpid()));
        // Peers comes first: it writes the certificates into base_, and stunnel in both proxy sets
        // is configured with p_leaf's.
        peers_ = new Peers(base_);
        open_ = new Proxies(base_, "open", false);
        guarded_ = new Proxies(base_, "guarded", true);
    }
    static void TearDownTestSuite()
    {
        delete guarded_;
        delete open_;
        delete peers_;
        fs::remove_all(base_);
    }
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The trust sources are process-wide and a registered reset clears them, so each test
        // installs them after the base set-up.
        peers_->pki.install_trust();
    }

    static HttpResult get(TlsType tls, bool accept_invalid, const std::string& url)
    {
        HttpRequest request;
        request.url = url;
        // The coroutine borrows request and the arguments by reference. They and the closure stay
        // alive until block_on has returned the finished result.
        return qel_common::runtime::block_on([&]() -> boost::asio::awaitable<HttpResult> {
            const auto client = co_await build_http_client(tls, accept_invalid, std::nullopt);
            co_return co_await client.send(request);
        }());
    }

    // Stores the proxy for clients built later, so call it before get. The URL's scheme picks the
    // proxy protocol, although the settings type is named for SOCKS5.
    static void use_proxy(std::string url, std::string username = "", std::string password = "")
    {
        qel_common::config::set_socks_settings(
            qel_common::config::Socks5Server{std::move(url), std::move(username), std::move(password)});
    }

    static std::string plain_url(const std::string& path = "/p")
    {
        return "http://127.0.0.1:" + std::to_string(peers_->plain.port()) + path;
    }

    static inline fs::path base_;
    static inline Peers* peers_ = nullptr;
    static inline Proxies* open_ = nullptr;
    static inline Proxies* guarded_ = nullptr;
};

enum class Kind
{
    Http,
    Https,
    Socks5,
};

struct ProxyCase
{
    const char* name;
    Kind kind;
    TlsType tls;
    bool accept_invalid;
    bool plain_origin;
    bool succeeds;
};

// p_leaf is signed by CA-P, so SystemTls fails on it unless invalid certificates are accepted.
// With an HTTPS proxy and a plain origin, the proxy's certificate is the only one left to check.
const ProxyCase kProxyCases[] = {
    {"HttpProxyPortableOrigin", Kind::Http, TlsType::PortableTls, false, false, true},
    {"HttpProxySystemOriginRefused", Kind::Http, TlsType::SystemTls, false, false, false},
    {"HttpProxyPlainOrigin", Kind::Http, TlsType::Plain, false, true, true},
    {"HttpsProxyPortableOrigin", Kind::Https, TlsType::PortableTls, false, false, true},
    {"HttpsProxyPlainOrigin", Kind::Https, TlsType::PortableTls, false, true, true},
    // The proxy's certificate is checked against the same store: SystemTls does not trust CA-P.
    {"HttpsProxyCheckedWithTheSystemStore", Kind::Https, TlsType::SystemTls, false, true, false},
    {"HttpsProxyAcceptInvalidCoversTheProxy", Kind::Https, TlsType::SystemTls, true, true, true},
    {"Socks5PortableOrigin", Kind::Socks5, TlsType::PortableTls, false, false, true},
    {"Socks5PlainOrigin", Kind::Socks5, TlsType::Plain, false, true, true},
    {"Socks5AcceptInvalid", Kind::Socks5, TlsType::SystemTls, true, false, true},
};

class HttpClientBuildProxy : public HttpClientProxyTest, public ::testing::WithParamInterface<ProxyCase>
{};

TEST_P(HttpClientBuildProxy, ThroughTheConfiguredProxy)
{
    const auto& c = GetParam();
    const auto before = open_->forwarded();
    switch (c.kind) {
    case Kind::Http:
        use_proxy("http://127.0.0.1:" + std::to_string(open_->tinyproxy_port));
        break;
    case Kind::Https:
        use_proxy("https://localhost:" + std::to_string(open_->stunnel_port));
        break;
    case Kind::Socks5:
        // microsocks asks for these credentials in both proxy sets, even in open_.
        use_proxy("socks5://127.0.0.1:" + std::to_string(open_->socks_port), "user", "pa55");
        break;
    }
    const auto url = c.plain_origin ? plain_url() : https_url(peers_->p_leaf);
    const auto result = get(c.tls, c.accept_invalid, url);
    ASSERT_EQ(result.has_value(), c.succeeds) << (result ? "" : result.error().text);
    if (result) {
        EXPECT_EQ(result->status, 200);
        // An HTTPS origin takes one CONNECT and a plain one takes one ordinary request, so either
        // adds 1. microsocks does not pass through tinyproxy and adds 0.
        EXPECT_EQ(open_->forwarded(), before + (c.kind == Kind::Socks5 ? 0 : 1));
    } else {
        EXPECT_TRUE(result.error().request_error) << result.error().text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpClientBuildProxy, ::testing::ValuesIn(kProxyCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CredentialCase
{
    const char* name;
    const char* url_credentials; // "user:pa55@" or ""
    const char* username;
    const char* password;
    long status;
};

// The settings count only when username and password are both non-empty; otherwise the URL's
// credentials are used, if it has them. In the last case %65 is 'e' and %35 is '5', so
// us%65r:pa%355 decodes to user:pa55.
const CredentialCase kCredentialCases[] = {
    {"BothGiven", "", "user", "pa55", 200},
    {"PasswordMissing", "", "user", "", 407},
    {"UsernameMissing", "", "", "pa55", 407},
    {"NoneGiven", "", "", "", 407},
    {"FromTheUrl", "user:pa55@", "", "", 200},
    {"SettingsReplaceTheUrls", "user:wrong@", "user", "pa55", 200},
    {"UrlKeptWhenSettingsIncomplete", "user:pa55@", "user", "", 200},
    {"PercentEncodedInTheUrl", "us%65r:pa%355@", "", "", 200},
};

class HttpClientBuildCredentials : public HttpClientProxyTest, public ::testing::WithParamInterface<CredentialCase>
{};

TEST_P(HttpClientBuildCredentials, BasicOnlyWhenBothAreThere)
{
    const auto& c = GetParam();
    use_proxy("http://" + std::string(c.url_credentials) + "127.0.0.1:" + std::to_string(guarded_->tinyproxy_port),
              c.username, c.password);
    const auto result = get(TlsType::Plain, false, plain_url());
    // With a plain origin the proxy's 407 comes back as an ordinary response, so the rejected
    // cases have a value too.
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_EQ(result->status, c.status);
    EXPECT_FALSE(logs.mentions("pa55"));
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpClientBuildCredentials, ::testing::ValuesIn(kCredentialCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientProxyTest, HttpClientBuildEnvironmentProxiesNeverApply)
{
    const auto proxy = "http://127.0.0.1:" + std::to_string(open_->tinyproxy_port);
    const auto before = open_->forwarded();
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
        setenv(name, proxy.c_str(), 1);
    }
    // No proxy is configured yet, so these two requests must go straight to their origins.
    EXPECT_TRUE(get(TlsType::Plain, false, plain_url()).has_value());
    EXPECT_TRUE(get(TlsType::PortableTls, false, https_url(peers_->p_leaf)).has_value());
    // NO_PROXY does not route around the configured proxy either.
    setenv("NO_PROXY", "*", 1);
    setenv("no_proxy", "*", 1);
    use_proxy(proxy);
    const auto proxied = get(TlsType::Plain, false, plain_url());
    // The environment belongs to the whole process, so these names must not stay set for later
    // tests.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"}) {
        unsetenv(name);
    }
    EXPECT_TRUE(proxied.has_value());
    // The three requests add 0 + 0 + 1. Obeying a proxy variable would raise the sum, and obeying
    // NO_PROXY would lower it.
    EXPECT_EQ(open_->forwarded(), before + 1);
}

TEST_F(HttpClientProxyTest, HttpClientBuildUnparsableProxyReachesNothing)
{
    // A separate server starts with an empty request log, unlike the shared p_leaf. PortableTls
    // trusts its certificate, so a fallback to a direct connection would succeed and be recorded.
    ScriptedServer origin(base_, "p_leaf");
    const auto before = open_->forwarded();
    // 99999 is above 65535, the highest port number, so no proxy can be set from this URL.
    use_proxy("http://127.0.0.1:99999");
    const auto result = get(TlsType::PortableTls, false, https_url(origin));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().text.starts_with("Failed to configure proxy: ")) << result.error().text;
    EXPECT_TRUE(origin.requests().empty());
    EXPECT_EQ(open_->forwarded(), before);
    EXPECT_EQ(logs.count(qel_common::log::Level::Info, result.error().text), 1u);
}

} // namespace
} // namespace libtarnwick::qels_http
