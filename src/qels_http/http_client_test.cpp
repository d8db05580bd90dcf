/*
 * Runs the HTTP clients, the bypass lookup and the connect trial against local servers whose
 * certificates come from separate test authorities. The suite set-up starts a shared set of peers,
 * and the set-up of each test installs the test trust stores again, since a test may replace them.
 * Requests mainly pass through one helper that builds an async client and sends with it to the
 * end. Outcomes are judged by the result, the log lines, the recorded TLS choice and the requests
 * a server saw. Tests that need an empty request list start their own server.
 */
#include "bypass_interface.h"
#include "connect_trial.h"
#include "http_client.h"
#include "trust_store.h"

#include "config/option_scopes.h"
#include "fake_bypass.h"
#include "https_peers.h"
#include "isolated_test.h"
#include "runtime/block_on.h"
#include "scoped_env.h"
#include "system_paths.h"
#include "tls/tls_choice.h"
#include "verifier/trust_anchors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace libtarnwick::qels_http {
namespace {

namespace fs = std::filesystem;
using qel_common::log::Level;
using qel_common::tls::TlsType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Peers;
using testing::ScriptedServer;

// The static members are shared with the parameterised fixture derived from this class. gtest runs
// the suite set-up and tear-down for each of the two suites, so the peers are built anew for the
// second one.
class HttpClientTest : public qel_common::testing::IsolatedTest
{
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps test binaries that run at the same time out of each other's
        // directory.
        base_ = fs::temp_directory_path() / ("varno-http-" + std::to_string(getpid()));
        peers_ = new Peers(base_);
    }
    static void TearDownTestSuite()
    {
        // The peers go first because they were given this directory to work in.
        delete peers_;
        peers_ = nullptr;
        fs::remove_all(base_);
    }
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // This is repeated for each test because some of them replace the trust sources with their
        // own.
        peers_->pki.install_trust();
    }

    static std::string url(const ScriptedServer& server, const std::string& host = "localhost",
                           const std::string& path = "/x")
    {
        // The path is appended as it is, so an empty one gives the bare server URL that the trial
        // tests use as their key.
        return "https://" + host + ":" + std::to_string(server.port()) + path;
    }

    static HttpResult get(TlsType tls, bool accept_invalid, const std::string& target, std::string method = "GET")
    {
        HttpRequest request;
        request.method = std::move(method);
        request.url = target;
        // The coroutine reads its captures through the closure, which is a temporary. It lives
        // until the end of this return statement, and block_on finishes within it, so the
        // references stay valid.
        return qel_common::runtime::block_on([&]() -> boost::asio::awaitable<HttpResult> {
            // The client is a local of the coroutine because send is a member coroutine that reads
            // the settings through its object, which must outlive the await.
            const auto client = co_await build_http_client(tls, accept_invalid, std::nullopt);
            co_return co_await client.send(request);
        }());
    }

    static inline fs::path base_;
    static inline Peers* peers_ = nullptr;
};

struct TlsCase
{
    const char* name;
    TlsType tls;
    bool accept_invalid;
    // A pointer to member is stored because the table is built before main, when the peers do not
    // exist yet. The test applies it to the live object.
    ScriptedServer Peers::*server;
    const char* host;
    bool succeeds;
    // Looked at only when the request is expected to fail.
    bool certificate_error;
};

// Each trust store meets its own authority, the other store's and an unknown one. For example,
// PortableTls against s_leaf must fail with a certificate error, while SystemTls against the same
// server succeeds. The rows with accept_invalid set show that it lifts both the trust and the name
// check, except under Plain.
const TlsCase kTlsCases[] = {
    {"PortableTrustsItsCa", TlsType::PortableTls, false, &Peers::p_leaf, "localhost", true, false},
    {"PortableRefusesTheSystemCa", TlsType::PortableTls, false, &Peers::s_leaf, "localhost", false, true},
    {"SystemTrustsItsCa", TlsType::SystemTls, false, &Peers::s_leaf, "localhost", true, false},
    {"SystemRefusesThePortableCa", TlsType::SystemTls, false, &Peers::p_leaf, "localhost", false, true},
    {"PortableRefusesUnknownCa", TlsType::PortableTls, false, &Peers::u_leaf, "localhost", false, true},
    {"SystemRefusesUnknownCa", TlsType::SystemTls, false, &Peers::u_leaf, "localhost", false, true},
    {"PortableAcceptsUnknownCaWhenAllowed", TlsType::PortableTls, true, &Peers::u_leaf, "localhost", true, false},
    {"SystemAcceptsUnknownCaWhenAllowed", TlsType::SystemTls, true, &Peers::u_leaf, "localhost", true, false},
    {"WrongNameRefused", TlsType::PortableTls, false, &Peers::wrong_name, "localhost", false, true},
    {"WrongNameAcceptedWhenAllowed", TlsType::PortableTls, true, &Peers::wrong_name, "localhost", true, false},
    // No SNI for an IP literal; the address is checked against the certificate's IP names.
    {"IpLiteralMatchesIpName", TlsType::PortableTls, false, &Peers::ip_only, "127.0.0.1", true, false},
    {"DomainDoesNotMatchIpName", TlsType::PortableTls, false, &Peers::ip_only, "localhost", false, true},
    {"IpLiteralThroughSystemStore", TlsType::SystemTls, false, &Peers::s_leaf, "127.0.0.1", true, false},
    // Plain keeps the library's own store and checks, whatever the flag says.
    {"PlainIgnoresAcceptInvalid", TlsType::Plain, true, &Peers::u_leaf, "localhost", false, true},
    {"PlainDoesNotTrustTestCas", TlsType::Plain, false, &Peers::p_leaf, "localhost", false, true},
};

// HttpClientTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HttpClientBuildTls : public HttpClientTest, public ::testing::WithParamInterface<TlsCase>
{};

TEST_P(HttpClientBuildTls, TrustStoreOfTheChoice)
{
    const auto& c = GetParam();
    const auto result = get(c.tls, c.accept_invalid, url(peers_->*c.server, c.host));
    // The message is chosen by the result because error() may be read only when there is no value.
    ASSERT_EQ(result.has_value(), c.succeeds) << (result ? "" : result.error().text);
    if (result) {
        EXPECT_EQ(result->status, 200);
    } else {
        // A refused certificate counts as a request error too, so both flags are set in these
        // cases.
        EXPECT_TRUE(result.error().request_error);
        EXPECT_EQ(result.error().certificate_error, c.certificate_error) << result.error().text;
        EXPECT_FALSE(result.error().text.empty());
    }
}

// gtest requires these names to be unique and made of letters, digits and underscores, which
// limits what the table's name column may hold.
INSTANTIATE_TEST_SUITE_P(Cases, HttpClientBuildTls, ::testing::ValuesIn(kTlsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without injected sources PortableTls trusts what the portable TLS configuration trusts (the
// compiled roots plus the platform roots of SSL_CERT_FILE), SystemTls only the system CA bundle.
TEST_F(HttpClientTest, HttpClientBuildPortableTrustsTheVerifierAnchors)
{
    // Drops the sources that SetUp installed, so the stores are read from the bundle file and the
    // environment set below.
    set_trust_sources({});
    const auto bundle = qel_common::system_paths::get(qel_common::system_paths::Entry::CaBundle);
    fs::create_directories(bundle.parent_path());
    // copy_file throws if the target exists, so this relies on no bundle being at that path yet.
    fs::copy_file(peers_->pki.dir() / "ca_s.crt", bundle);
    const qel_common::testing::ScopedEnv file("SSL_CERT_FILE", (peers_->pki.dir() / "ca_p.crt").string());
    // Keeps a certificate directory named in the outer environment from adding roots to the
    // comparison.
    const qel_common::testing::ScopedEnv dir("SSL_CERT_DIR", std::nullopt);
    const auto pem = trust_sources().portable_pem();
    ASSERT_TRUE(pem.has_value()) << pem.error().text;
    EXPECT_EQ(*pem, *qel_common::verifier::trust_anchors_pem());
    const auto portable = get(TlsType::PortableTls, false, url(peers_->p_leaf));
    EXPECT_TRUE(portable.has_value()) << portable.error().text;
    // The same server is accepted just above, so the refusal here comes from the store and not
    // from the peer.
    const auto system = get(TlsType::SystemTls, false, url(peers_->p_leaf));
    ASSERT_FALSE(system.has_value());
    EXPECT_TRUE(system.error().certificate_error) << system.error().text;
    // Success with the bundle's own authority shows that the refusal above was not caused by an
    // unreadable bundle.
    const auto system_own = get(TlsType::SystemTls, false, url(peers_->s_leaf));
    EXPECT_TRUE(system_own.has_value()) << system_own.error().text;
}

// Sets several variables for one scope and puts the former values back at its end. The environment
// belongs to the whole process, so no other thread should be reading it while this object is made
// or destroyed.
class ScopedEnvironment
{
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            // The old value is copied before setenv runs, since setenv may invalidate the pointer
            // that getenv returned.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, value.c_str(), 1);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved_) {
            // A variable that was unset before is removed again, not left behind as an empty one,
            // because programs can tell the two apart.
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(HttpClientTest, HttpClientBuildIgnoresEnvironmentProxies)
{
    ScriptedServer sink(base_);
    const auto sink_url = "http://127.0.0.1:" + std::to_string(sink.port());
    // Both spellings are set because libcurl reads http_proxy in lower case only but accepts
    // either case for the others.
    ScopedEnvironment environment{{"http_proxy", sink_url},  {"HTTP_PROXY", sink_url}, {"https_proxy", sink_url},
                                  {"HTTPS_PROXY", sink_url}, {"ALL_PROXY", sink_url},  {"all_proxy", sink_url}};
    EXPECT_TRUE(get(TlsType::PortableTls, false, url(peers_->p_leaf)).has_value());
    const auto plain = "http://127.0.0.1:" + std::to_string(peers_->plain.port()) + "/direct";
    EXPECT_TRUE(get(TlsType::Plain, false, plain).has_value());
    EXPECT_THAT(sink.requests(), IsEmpty());
}

TEST_F(HttpClientTest, HttpClientBuildUnparsableProxyFailsTheRequest)
{
    // The bracket of the IPv6 host is never closed, so the URL cannot be parsed.
    qel_common::config::set_socks_settings(qel_common::config::Socks5Server{"http://[::1", "", ""});
    // A server of its own starts with no recorded requests, so the empty list below shows that
    // nothing went out direct.
    ScriptedServer origin(base_, "p_leaf");
    const auto result = get(TlsType::PortableTls, false, url(origin));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().text.starts_with("Failed to configure proxy: ")) << result.error().text;
    // The failure arose while building the client and no transfer was made, so it is not a request
    // error.
    EXPECT_FALSE(result.error().request_error);
    EXPECT_THAT(origin.requests(), IsEmpty());
    // The log line and the error are built from the same prefix and text, so they must be
    // identical.
    EXPECT_EQ(logs.texts_at_least(Level::Info), std::vector<std::string>{result.error().text});
}

TEST_F(HttpClientTest, HttpClientBuildUnreadableStoreWithoutProxyFallsBackToDefaults)
{
    // PortableTls never asks for the system CA file, so that source can stay null; only the PEM
    // source has to fail.
    set_trust_sources({nullptr, []() -> qel_common::Result<std::string> {
                           return qel_common::make_error(qel_common::ErrorKind::NotFound, "no anchors");
                       }});
    // No request is sent: the fallback is read from the settings. The interface and the
    // accept_invalid flag passed here do not survive it.
    const auto client = qel_common::runtime::block_on(build_http_client(TlsType::PortableTls, true, "lo"));
    EXPECT_TRUE(client.settings().library_defaults);
    EXPECT_FALSE(client.settings().failure);
    EXPECT_THAT(logs.texts_at_least(Level::Info), ElementsAre("Failed to create a client: no anchors"));
}

TEST_F(HttpClientTest, HttpClientBuildUnreadableStoreWithProxyFailsTheRequest)
{
    // This proxy URL parses, so building gets past the proxy check and the unreadable store
    // decides the outcome. The proxy itself is never contacted.
    qel_common::config::set_socks_settings(qel_common::config::Socks5Server{"http://127.0.0.1:9", "", ""});
    set_trust_sources({nullptr, []() -> qel_common::Result<std::string> {
                           return qel_common::make_error(qel_common::ErrorKind::NotFound, "no anchors");
                       }});
    const auto result = get(TlsType::PortableTls, false, url(peers_->p_leaf));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, "Failed to create a proxied client: no anchors");
}

// The URL's IPv4 destination goes to the VPN-bypass decision of the TCP connectors; its binding's
// interface name is the answer.
TEST_F(HttpClientTest, HttpClientBuildBypassInterfaceOfTheUrl)
{
    using boost::asio::ip::make_address;
    using boost::asio::ip::tcp;
    const qel_common::vpn_bypass::BypassChoice kEthernet{"en0", {0x7F000001}, 4};
    // The decision is what the fake hook answers, asked lists the destinations it should be given
    // by one lookup, and interface is the result expected from both lookup functions.
    struct Case
    {
        const char* name;
        std::string url;
        std::optional<qel_common::vpn_bypass::BypassChoice> decision;
        std::vector<tcp::endpoint> asked;
        std::optional<std::string> interface;
    };
    // A URL without a port asks with its scheme's default, 80 or 443. The last three rows have a
    // decision ready but expect no question, so their empty answer comes from the URL and not from
    // the hook.
    const Case cases[] = {
        {"ipv4_literal", "https://127.0.0.1:8443/x", kEthernet, {{make_address("127.0.0.1"), 8443}}, "en0"},
        {"scheme_default_port", "http://127.0.0.1/x", kEthernet, {{make_address("127.0.0.1"), 80}}, "en0"},
        {"name_first_ipv4_answer", "https://localhost/x", kEthernet, {{make_address("127.0.0.1"), 443}}, "en0"},
        {"no_bypass", "https://127.0.0.1/x", std::nullopt, {{make_address("127.0.0.1"), 443}}, std::nullopt},
        {"ipv6_literal_asks_nothing", "https://[::1]:8443/x", kEthernet, {}, std::nullopt},
        {"unparsable_asks_nothing", "https://[::1/x", kEthernet, {}, std::nullopt},
        {"no_host_asks_nothing", "mailto:user@example.com", kEthernet, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bypass = std::make_shared<qel_common::testing::FakeBypass>();
        bypass->add_decision(c.decision);
        qel_common::vpn_bypass::set_bypass_hook(bypass);
        EXPECT_EQ(qel_common::runtime::block_on(resolve_http_host(c.url)), c.interface);
        // Compared before the blocking lookup runs, because the expected list holds the
        // destinations of a single call.
        EXPECT_EQ(bypass->destinations(), c.asked);
        bypass->add_decision(c.decision);
        EXPECT_EQ(resolve_http_host_blocking(c.url), c.interface);
    }
    // With the bypass off neither a lookup nor a decision happens.
    qel_common::config::set_option("enable-vpn-bypass", "N");
    // A new hook starts with nothing asked. It holds a decision that would name en0, so the empty
    // answer can only come from the option.
    auto bypass = std::make_shared<qel_common::testing::FakeBypass>();
    bypass->add_decision(kEthernet);
    qel_common::vpn_bypass::set_bypass_hook(bypass);
    EXPECT_EQ(qel_common::runtime::block_on(resolve_http_host("https://127.0.0.1/x")), std::nullopt);
    EXPECT_EQ(bypass->decisions_asked(), 0);
}

TEST_F(HttpClientTest, HttpClientBuildBindsToLoopbackByName)
{
    // Missing rights count as a failure, not a skip, so a run without root cannot pass unnoticed.
    if (geteuid() != 0) {
        GTEST_FAIL() << "binding to an interface by name needs root";
    }
    HttpRequest request;
    request.url = url(peers_->p_leaf, "127.0.0.1");
    const auto result = qel_common::runtime::block_on([&]() -> boost::asio::awaitable<HttpResult> {
        const auto client = co_await build_http_client(TlsType::PortableTls, false, std::string("lo"));
        co_return co_await client.send(request);
    }());
    EXPECT_TRUE(result.has_value()) << result.error().text;
    // No such interface: the connection cannot be made.
    const auto unbound = qel_common::runtime::block_on([&]() -> boost::asio::awaitable<HttpResult> {
        const auto client = co_await build_http_client(TlsType::PortableTls, false, std::string("varno-none0"));
        // The request is captured by reference but copied into send, so both clients send the same
        // one and only the interface differs.
        co_return co_await client.send(request);
    }());
    ASSERT_FALSE(unbound.has_value());
    EXPECT_TRUE(unbound.error().request_error);
}

TEST_F(HttpClientTest, HttpClientBuildBlockingClientSameStores)
{
    HttpRequest request;
    // One request goes to both clients: the system store holds this server's authority and the
    // portable store does not, so only the TLS choice can change the outcome.
    request.url = url(peers_->s_leaf);
    EXPECT_TRUE(build_blocking_http_client(TlsType::SystemTls, false, std::nullopt).send(request).has_value());
    const auto refused = build_blocking_http_client(TlsType::PortableTls, false, std::nullopt).send(request);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().certificate_error);
}

struct UrlForTlsCase
{
    const char* name;
    const char* url;
    const char* proxy; // nullptr: none
    const char* expected;
};

const UrlForTlsCase kUrlForTlsCases[] = {
    {"HttpThroughHttpsProxy", "http://api.example/x", "https://proxy.example:3128", "https://proxy.example:3128"},
    {"WsThroughHttpsProxy", "ws://rs.example:21118", "https://proxy.example", "https://proxy.example"},
    {"HttpsThroughHttpsProxy", "https://api.example/x", "https://proxy.example", "https://api.example/x"},
    {"HttpThroughHttpProxy", "http://api.example/x", "http://proxy.example", "http://api.example/x"},
    {"HttpThroughSocks", "http://api.example/x", "socks5://proxy.example", "http://api.example/x"},
    {"NoProxy", "http://api.example/x", nullptr, "http://api.example/x"},
};

// Only a pure string function is tested, so no peers, trust stores or isolation are needed.
class HttpClientBuildUrlForTls : public ::testing::TestWithParam<UrlForTlsCase>
{};

TEST_P(HttpClientBuildUrlForTls, KeysTheChoice)
{
    const auto& c = GetParam();
    std::optional<qel_common::config::Socks5Server> proxy;
    if (c.proxy != nullptr) {
        proxy = qel_common::config::Socks5Server{c.proxy, "", ""};
    }
    EXPECT_EQ(url_for_tls(c.url, proxy), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpClientBuildUrlForTls, ::testing::ValuesIn(kUrlForTlsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, HttpConnectTrialAnyStatusRecordsTheChoice)
{
    // Any HTTP answer proves that the TLS connection worked, so even an error status has to record
    // the choice.
    for (const char* status : {"404", "500"}) {
        // Cleared on each pass, otherwise the second status could succeed on the record left by
        // the first.
        qel_common::tls::clear_tls_choices();
        const auto target = url(peers_->p_leaf, "localhost", std::string("/trial?status=") + status);
        const auto key = url(peers_->p_leaf, "localhost", "");
        http_connect_trial(target, key, TlsType::PortableTls, false, false, false);
        EXPECT_EQ(qel_common::tls::tls_type_for_url(key), TlsType::PortableTls) << status;
    }
    // The message names the key, which has no path, so both passes log the same line and the count
    // is 2.
    EXPECT_EQ(logs.count(Level::Info, "Successfully connected to server " + url(peers_->p_leaf, "localhost", "") +
                                          " with PortableTls"),
              2u);
}

TEST_F(HttpClientTest, HttpConnectTrialFallsBackToSystemTlsOnce)
{
    // Only the system store trusts this server, so the first attempt with PortableTls must fail
    // and the second with SystemTls must succeed.
    const auto target = url(peers_->s_leaf, "localhost", "/download");
    const auto key = url(peers_->s_leaf, "localhost", "");
    const auto client = http_connect_trial(target, key, TlsType::PortableTls, false, false, false);
    EXPECT_EQ(client.settings().tls, TlsType::SystemTls);
    EXPECT_FALSE(client.settings().accept_invalid);
    // The recorded choice is the one that worked, not the one asked for.
    EXPECT_EQ(qel_common::tls::tls_type_for_url(key), TlsType::SystemTls);
    const auto lines = logs.texts_at_least(Level::Info);
    // ASSERT stops the test here on a wrong count, so the indexing below stays in range.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("Failed to connect to server " + key + ", PortableTls failed: ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(", trying SystemTls next")) << lines[0];
    EXPECT_EQ(lines[1], "Successfully connected to server " + key + " with SystemTls");
}

TEST_F(HttpClientTest, HttpConnectTrialNeverAcceptsInvalidForTheDownload)
{
    // Neither store trusts this server, so PortableTls fails, SystemTls fails after it, and no
    // choice is left to try.
    const auto target = url(peers_->u_leaf, "localhost", "/download");
    const auto key = url(peers_->u_leaf, "localhost", "");
    const auto client = http_connect_trial(target, key, TlsType::PortableTls, false, false, false);
    EXPECT_EQ(client.settings().tls, TlsType::SystemTls);
    // The returned client still checks certificates, so a later download with it is refused and
    // not let through unchecked.
    EXPECT_FALSE(client.settings().accept_invalid);
    // With no attempt successful, nothing is recorded for the key.
    EXPECT_FALSE(qel_common::tls::tls_type_for_url(key));
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 2u);
    // The first failure is only a warning because another choice follows; the last one is an
    // error.
    EXPECT_EQ(records[0].level, Level::Warn);
    EXPECT_EQ(records[1].level, Level::Error);
    EXPECT_TRUE(records[1].text.starts_with("Failed to connect to server " + key + " with SystemTls, err: "));
    // The trial logs under the same target string as the client code, so a log filter on that
    // target catches both.
    EXPECT_EQ(records[1].target, "libtarnwick::qels_http::http_client");
}

TEST_F(HttpClientTest, HttpConnectTrialTrustsTheCachedChoiceUntested)
{
    ScriptedServer origin(base_, "p_leaf");
    // With the cached choice in use and the last argument given, the client is returned without a
    // trial request. The store would refuse this server, so a trial would also have shown up in
    // the log.
    const auto client =
        http_connect_trial(url(origin), url(origin, "localhost", ""), TlsType::SystemTls, true, false, false);
    EXPECT_EQ(client.settings().tls, TlsType::SystemTls);
    EXPECT_THAT(origin.requests(), IsEmpty());
    EXPECT_THAT(logs.texts(), IsEmpty());
}

TEST_F(HttpClientTest, HttpConnectTrialCachedChoiceFailingIsNotReplaced)
{
    // use_cached without a fallback choice tests the client; PortableTls failing stays PortableTls.
    const auto target = url(peers_->s_leaf, "localhost", "/download");
    const auto key = url(peers_->s_leaf, "localhost", "");
    const auto client = http_connect_trial(target, key, TlsType::PortableTls, true, false, std::nullopt);
    EXPECT_EQ(client.settings().tls, TlsType::PortableTls);
    const auto records = logs.records();
    // A single error record shows that no second TLS choice was tried.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Error);
}

TEST_F(HttpClientTest, HttpConnectTrialNotARequestErrorKeepsTheClient)
{
    // A redirect to clear text is refused after the head: no other TLS choice is tried.
    const auto plain = "http://127.0.0.1:" + std::to_string(peers_->plain.port()) + "/";
    const auto target = url(peers_->p_leaf, "localhost", "/r?status=302&location=" + plain);
    const auto key = url(peers_->p_leaf, "localhost", "");
    const auto client = http_connect_trial(target, key, TlsType::PortableTls, false, false, false);
    EXPECT_EQ(client.settings().tls, TlsType::PortableTls);
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Warn);
    EXPECT_TRUE(records[0].text.starts_with("Failed to connect to server " + key + " with PortableTls, err: "));
    // The message ends in a full stop here, where a retry would end it with ", trying SystemTls
    // next".
    EXPECT_TRUE(records[0].text.ends_with("."));
}

} // namespace
} // namespace libtarnwick::qels_http
