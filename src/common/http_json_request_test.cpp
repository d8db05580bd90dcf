/*
 * Runs http_json_request against local scripted servers and checks what it leaves behind: the
 * result, the warning lines and the TLS choice recorded for the URL. The servers differ in who
 * trusts their certificate, so a test picks the outcome of each attempt by picking a server. One
 * table drives the attempt chain and another the header text; single tests cover the rest, such as
 * redirects, timeouts, cancelling and proxies. Servers are shared within a suite, so tests that
 * count requests start their own server or proxy.
 */
#include "http_json_request.h"

#include "config/option_scopes.h"
#include "fake_bypass.h"
#include "http_client.h"
#include "https_peers.h"
#include "isolated_test.h"
#include "runtime/block_on.h"
#include "tls/tls_choice.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include <unistd.h>

namespace libtarnwick::common {
namespace {

namespace fs = std::filesystem;
using qel_common::log::Level;
using qel_common::tls::TlsType;
using qels_http::HttpResult;
using qels_http::testing::https_url;
using qels_http::testing::Peers;
using qels_http::testing::ScriptedServer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class HttpJsonRequestTest : public qel_common::testing::IsolatedTest
{
protected:
    // googletest calls this once per suite, and the two parameterized fixtures below inherit it,
    // so the peers are built again for each of the three suites, at the same path, since the
    // process id does not change.
    static void SetUpTestSuite()
    {
        base_ = fs::temp_directory_path() / ("varno-json-" + std::to_string(getpid()));
        peers_ = new Peers(base_);
    }
    static void TearDownTestSuite()
    {
        delete peers_;
        peers_ = nullptr;
        fs::remove_all(base_);
    }
    void SetUp() override
    {
        IsolatedTest::SetUp();
        peers_->pki.install_trust();
    }

    // By default accept_invalid is false, so no attempt accepts an invalid certificate; a test
    // passes nullopt to leave that open. With no key given, the URL itself is the TLS key, which
    // is what tls_type_for_url is asked for afterwards.
    static HttpResult post(const std::string& url, std::optional<TlsType> tls = std::nullopt,
                           std::optional<bool> accept_invalid = false, const std::string& header = "",
                           const std::string& key = "")
    {
        return qel_common::runtime::block_on(
            http_json_request(url, R"({"a":1})", header, key.empty() ? url : key, tls, accept_invalid));
    }

    std::vector<std::string> warn_lines() const { return logs.texts_at_least(Level::Warn); }

    static inline fs::path base_;
    static inline Peers* peers_ = nullptr;
};

// Each value stands for a way the attempts can end: only one of the two trust stores accepts the
// certificate, neither does, nothing listens, or the peer does not speak TLS.
enum class Server
{
    PortableOnly,
    SystemOnly,
    UnknownCa,
    Refused,
    NoTls,
};

struct ChainCase
{
    const char* name;
    Server server;
    std::optional<TlsType> tls;
    std::optional<bool> accept_invalid; // absent: the option is "Y" and nothing is cached
    // One entry per retry, in order, so a case that makes n attempts lists n - 1.
    std::vector<std::string> warn_suffixes;
    bool succeeds;
    // Empty when the whole chain fails, as only an attempt that got an answer is recorded.
    std::optional<TlsType> recorded;
    bool recorded_accept_invalid;
};

const std::string kSystemRetry = ", try again with SystemTls";
const std::string kDanger = ", try again, danger accept invalid cert";

// For UnknownCa with no TLS choice and accept_invalid absent, the chain is PortableTls, SystemTls,
// then PortableTls accepting: two retries, two warnings, and PortableTls recorded with the flag
// on. SystemTls accepting is queued but not reached. Refused and NoTls fail without a certificate
// error, so with no TLS choice given they stop after the two validating attempts and one warning.
const ChainCase kChainCases[] = {
    {"NothingCachedFirstChoiceAnswers",
     Server::PortableOnly,
     std::nullopt,
     false,
     {},
     true,
     TlsType::PortableTls,
     false},
    {"NothingCachedSystemStoreAnswers",
     Server::SystemOnly,
     std::nullopt,
     false,
     {kSystemRetry},
     true,
     TlsType::SystemTls,
     false},
    {"OptionOffVerificationFailsTwice",
     Server::UnknownCa,
     std::nullopt,
     false,
     {kSystemRetry},
     false,
     std::nullopt,
     false},
    {"OptionOnVerificationAcceptsInvalidLast",
     Server::UnknownCa,
     std::nullopt,
     std::nullopt,
     {kSystemRetry, kDanger},
     true,
     TlsType::PortableTls,
     true},
    {"OptionOnSplitStoreNeedsNoInvalid",
     Server::SystemOnly,
     std::nullopt,
     std::nullopt,
     {kSystemRetry},
     true,
     TlsType::SystemTls,
     false},
    {"OptionOnRefusedNeverAcceptsInvalid",
     Server::Refused,
     std::nullopt,
     std::nullopt,
     {kSystemRetry},
     false,
     std::nullopt,
     false},
    {"OptionOffRefused", Server::Refused, std::nullopt, false, {kSystemRetry}, false, std::nullopt, false},
    {"OptionOnHandshakeFailureNeverAcceptsInvalid",
     Server::NoTls,
     std::nullopt,
     std::nullopt,
     {kSystemRetry},
     false,
     std::nullopt,
     false},
    {"BothCachedOneAttemptOnVerification",
     Server::UnknownCa,
     TlsType::PortableTls,
     false,
     {},
     false,
     std::nullopt,
     false},
    {"BothCachedOneAttemptOnRefused", Server::Refused, TlsType::SystemTls, false, {}, false, std::nullopt, false},
    {"BothCachedAcceptingInvalid", Server::UnknownCa, TlsType::SystemTls, true, {}, true, TlsType::SystemTls, true},
    {"CachedChoiceWithInvalidOpenTriesOnlyIt",
     Server::UnknownCa,
     TlsType::SystemTls,
     std::nullopt,
     {kDanger},
     true,
     TlsType::SystemTls,
     true},
};

class HttpJsonRequestChain : public HttpJsonRequestTest, public ::testing::WithParamInterface<ChainCase>
{};

TEST_P(HttpJsonRequestChain, Attempts)
{
    const auto& c = GetParam();
    std::optional<ScriptedServer> closed;
    std::string url;
    switch (c.server) {
    case Server::PortableOnly:
        url = https_url(peers_->p_leaf);
        break;
    case Server::SystemOnly:
        url = https_url(peers_->s_leaf);
        break;
    case Server::UnknownCa:
        url = https_url(peers_->u_leaf);
        break;
    case Server::Refused: {
        // A port that was just in use and is closed now.
        int port = 0;
        {
            ScriptedServer gone(base_);
            port = gone.port();
        }
        url = "https://127.0.0.1:" + std::to_string(port) + "/x";
        break;
    }
    case Server::NoTls:
        url = "https://127.0.0.1:" + std::to_string(peers_->plain.port()) + "/x";
        break;
    }
    const auto result = post(url, c.tls, c.accept_invalid);
    EXPECT_EQ(result.has_value(), c.succeeds) << (result ? "" : result.error().text);
    const auto lines = warn_lines();
    // ASSERT, not EXPECT: the loop below indexes warn_suffixes by line and needs equal sizes.
    ASSERT_EQ(lines.size(), c.warn_suffixes.size()) << ::testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].starts_with("HTTP request failed: ")) << lines[i];
        EXPECT_TRUE(lines[i].ends_with(c.warn_suffixes[i])) << lines[i];
    }
    for (const auto& record : logs.records()) {
        EXPECT_EQ(record.target, "libtarnwick::common");
    }
    EXPECT_EQ(qel_common::tls::tls_type_for_url(url), c.recorded);
    // The recorded flag is readable only while the option allows accepting invalid certificates.
    qel_common::config::set_option("allow-insecure-tls-fallback", "Y");
    EXPECT_EQ(qel_common::tls::accept_invalid_cert_for_url(url),
              c.recorded ? std::optional<bool>(c.recorded_accept_invalid) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpJsonRequestChain, ::testing::ValuesIn(kChainCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct HeaderCase
{
    const char* name;
    std::string header;
    std::vector<std::pair<std::string, std::string>> added;
    // Set for text that passes the one-separator rule but is refused later: the header is left out
    // with a warning, and the request still goes.
    bool warns;
};

// The injected text has no second ": ", since "X-A: b\r\nX-Injected: 1" would already be dropped
// in request_headers without a warning. The NUL case gives its length, 7, because a std::string
// made from the bare literal would end at "X-", have no separator and not warn.
const HeaderCase kHeaderCases[] = {
    {"OneSeparator", "Authorization: Bearer t0k", {{"Authorization", "Bearer t0k"}}, false},
    {"ValueWithColon", "X-When: 12:30", {{"X-When", "12:30"}}, false},
    {"TwoSeparators", "A: b: c", {}, false},
    {"NoSeparator", "Authorization:Bearer", {}, false},
    {"Empty", "", {}, false},
    {"CarriageReturnInValue", "X-A: b\r\nX-Injected=1", {}, true},
    {"NulInName", std::string("X-\0A: b", 7), {}, true},
    {"LineFeedInValue", "X-A: b\nX-Injected", {}, true},
};

class HttpJsonRequestHeader : public HttpJsonRequestTest, public ::testing::WithParamInterface<HeaderCase>
{};

TEST_P(HttpJsonRequestHeader, HeaderText)
{
    ScriptedServer origin(base_, "p_leaf");
    ASSERT_TRUE(post(https_url(origin), TlsType::PortableTls, false, GetParam().header).has_value());
    const auto requests = origin.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Headers the client adds by itself are filtered out below; any other name lands here, so an
    // unexpected header fails the comparison with added.
    std::vector<std::pair<std::string, std::string>> extra;
    std::string content_type;
    for (const auto& pair : requests[0]["headers"]) {
        const auto name = pair[0].get<std::string>();
        if (name == "Content-Type") {
            content_type = pair[1].get<std::string>();
        } else if (name != "Host" && name != "Accept" && name != "Accept-Encoding" && name != "Content-Length") {
            extra.emplace_back(name, pair[1].get<std::string>());
        }
    }
    EXPECT_EQ(extra, GetParam().added);
    EXPECT_EQ(content_type, "application/json");
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["body"], "eyJhIjoxfQ=="); // {"a":1}
    EXPECT_EQ(warn_lines().size(), GetParam().warns ? 1u : 0u);
    // The rejected text must not reach the log, not even through the warning.
    EXPECT_FALSE(logs.mentions("Injected"));
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpJsonRequestHeader, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpJsonRequestTest, AnyStatusIsSuccessAndRecorded)
{
    const auto url = https_url(peers_->p_leaf, "localhost", "/x?status=503&body=busy");
    const auto result = post(url, std::nullopt, false);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, 503);
    EXPECT_EQ(result->body, "busy");
    EXPECT_EQ(qel_common::tls::tls_type_for_url(url), TlsType::PortableTls);
}

TEST_F(HttpJsonRequestTest, CompressedBodiesAreDecoded)
{
    for (const char* encoding : {"gzip", "zstd"}) {
        const auto url = https_url(peers_->p_leaf, "localhost", std::string("/x?body=hello&encoding=") + encoding);
        const auto result = post(url, TlsType::PortableTls, false);
        // The streamed text is evaluated only when the assertion fails, so error() is not called
        // on a good result.
        ASSERT_TRUE(result.has_value()) << encoding << ": " << result.error().text;
        EXPECT_EQ(result->body, "hello") << encoding;
    }
}

TEST_F(HttpJsonRequestTest, RedirectsStayOnHttps)
{
    const auto final_url = https_url(peers_->p_leaf, "localhost", "/final?body=arrived");
    const auto followed = post(https_url(peers_->p_leaf, "localhost", "/r?status=302&location=" + final_url),
                               TlsType::PortableTls, false);
    ASSERT_TRUE(followed.has_value()) << followed.error().text;
    EXPECT_EQ(followed->body, "arrived");

    const auto plain = "http://127.0.0.1:" + std::to_string(peers_->plain.port()) + "/downgraded";
    // The TLS choice is left open here, so a retry would be possible. The refused downgrade
    // reports request_error false, which ends the chain after one attempt and leaves no warning.
    const auto refused =
        post(https_url(peers_->p_leaf, "localhost", "/r?status=302&location=" + plain), std::nullopt, false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(refused.error().request_error);
    EXPECT_THAT(warn_lines(), IsEmpty());
    // The plain server is shared by the suite and may hold requests of other tests, so paths are
    // checked instead of expecting an empty list.
    for (const auto& request : peers_->plain.requests()) {
        EXPECT_NE(request["path"], "/downgraded");
    }
}

TEST_F(HttpJsonRequestTest, ServerThatNeverAnswersTimesOut)
{
    // The first pair is for the async client: connect stays at 18 s, total is cut from 60 s to 300
    // ms. The server takes the request but does not answer, so the total limit is the one that
    // ends it.
    qels_http::set_client_timeouts({18'000, 300}, {0, 30'000});
    const auto url = https_url(peers_->p_leaf, "localhost", "/x?hang=1");
    const auto result = post(url, TlsType::PortableTls, false);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().request_error) << result.error().text;
    // Leaves out the first letter to match both "Timed out" and "timed out".
    EXPECT_THAT(result.error().text, ::testing::HasSubstr("imed out"));
}

TEST_F(HttpJsonRequestTest, AsyncClientsHaveBothBounds)
{
    // These are the default limits, so the 300 ms set in the test above must not carry over.
    EXPECT_EQ(qels_http::async_client_timeouts().connect_ms, 18'000);
    EXPECT_EQ(qels_http::async_client_timeouts().total_ms, 60'000);
    EXPECT_EQ(qels_http::blocking_client_timeouts().total_ms, 30'000);
}

TEST_F(HttpJsonRequestTest, CancellingTheCoroutineEndsTheTransfer)
{
    using namespace boost::asio::experimental::awaitable_operators;
    ScriptedServer origin(base_, "p_leaf");
    const auto url = https_url(origin, "localhost", "/x?hang=1");
    const auto started = std::chrono::steady_clock::now();
    // The lambda is a coroutine that reaches its captures through the closure object; block_on
    // waits within the same full expression, so the closure outlives it.
    const auto outcome = qel_common::runtime::block_on([&]() -> boost::asio::awaitable<bool> {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
        timer.expires_after(std::chrono::milliseconds(200));
        // The || operator cancels the loser and waits for it to finish. Index 1 means the timer
        // won; a failed HttpResult would still be a normal completion and give index 0.
        const auto winner = co_await (http_json_request(url, "{}", "", url, TlsType::PortableTls, false) ||
                                      timer.async_wait(boost::asio::use_awaitable));
        co_return winner.index() == 1;
    }());
    EXPECT_TRUE(outcome);
    // Well under the 60 s total limit, so the transfer ended through the cancellation and not by
    // its own timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(origin.requests().size(), 1u);
}

TEST_F(HttpJsonRequestTest, HttpThroughAnHttpsProxyIsKeyedUnderTheProxy)
{
    qels_http::testing::Proxies proxies(base_, "keyed", false);
    const auto proxy = "https://localhost:" + std::to_string(proxies.stunnel_port);
    qel_common::config::set_socks_settings(qel_common::config::Socks5Server{proxy, "", ""});
    const auto socks = qel_common::config::socks_settings();

    const auto plain = "http://127.0.0.1:" + std::to_string(peers_->plain.port()) + "/through";
    // For a plain HTTP target the only TLS handshake is with the proxy, so the choice is filed
    // under the proxy's address. For an HTTPS target, checked further down, the key is the
    // target's own URL.
    const auto plain_key = qels_http::url_for_tls(plain, socks);
    ASSERT_EQ(plain_key, proxy);
    // The caller finds nothing cached for the proxy and lets the chain pick its TLS choice.
    const auto through = post(plain, qel_common::tls::tls_type_for_url(plain_key), false, "", plain_key);
    ASSERT_TRUE(through.has_value()) << through.error().text;
    EXPECT_EQ(qel_common::tls::tls_type_for_url(proxy), TlsType::PortableTls);

    // Of the two choices only SystemTls trusts this server and only PortableTls trusts the proxy,
    // so neither gets through both handshakes.
    const auto secure = https_url(peers_->s_leaf, "localhost", "/through");
    const auto secure_key = qels_http::url_for_tls(secure, socks);
    ASSERT_EQ(secure_key, secure);
    // The proxy speaks TLS with CA-P's certificate too: only PortableTls trusts both ends here.
    EXPECT_FALSE(post(secure, std::nullopt, false, "", secure_key).has_value());
    EXPECT_FALSE(qel_common::tls::tls_type_for_url(secure_key));
    // The plain request, and the CONNECT of the PortableTls attempt (SystemTls fails at the proxy).
    EXPECT_EQ(proxies.forwarded(), 2u);
}

// The request is bound to the interface the VPN-bypass decision names: "lo" reaches a loopback
// server, an interface that does not exist fails the request before it is sent.
TEST_F(HttpJsonRequestTest, BindsToTheBypassInterface)
{
    // Fails instead of skipping, so a run without root cannot pass for one that checked the
    // binding.
    if (geteuid() != 0) {
        GTEST_FAIL() << "binding to an interface by name needs root";
    }
    const auto url = https_url(peers_->p_leaf, "127.0.0.1");
    auto bypass = std::make_shared<qel_common::testing::FakeBypass>();
    qel_common::vpn_bypass::set_bypass_hook(bypass);
    bypass->add_decision(qel_common::vpn_bypass::BypassChoice{"lo", {0x7F000001}, 1});
    const auto bound = post(url, TlsType::PortableTls, false);
    ASSERT_TRUE(bound.has_value()) << bound.error().text;
    EXPECT_EQ(bound->status, 200);
    bypass->add_decision(qel_common::vpn_bypass::BypassChoice{"varno-none0", {0x7F000001}, 99});
    const auto missing = post(url, TlsType::PortableTls, false);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().request_error) << missing.error().text;
    // One decision per call: http_json_request resolves the interface before its attempts and
    // reuses it for each of them.
    EXPECT_EQ(bypass->decisions_asked(), 2);
}

} // namespace
} // namespace libtarnwick::common
