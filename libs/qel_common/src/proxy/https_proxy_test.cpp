/*
 * Sends a real connection through an HTTPS proxy built from two local peers and checks which TLS
 * stack was tried, in what order, and with certificate checks on or off. The fixture installs two
 * fake connectors as the global stacks and they keep a list of their calls. A test starts the
 * peers, applies the settings, connects, then compares those calls with the choice recorded under
 * the proxy's URL. The peers come before the settings because the URL holds a port known only once
 * they run. The target is an echo server, so a returned "ping" shows that data passes both ways.
 */
#include "https_proxy.h"

#include "certificate_factory.h"
#include "config/option_scopes.h"
#include "fake_clock.h"
#include "fake_tls_connector.h"
#include "isolated_test.h"
#include "proxy_peers.h"
#include "runtime/block_on.h"
#include "runtime_driver.h"
#include "scoped_env.h"
#include "scripted_server.h"
#include "socket_client/proxy_aware_tcp_connect.h"
#include "stream_echo.h"
#include "tls/tls_choice.h"
#include "tls/tls_connector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace qel_common::proxy {
namespace {

namespace asio = boost::asio;
using testing::FakeTlsConnector;
using tls::TlsType;

constexpr std::uint64_t kTimeoutMs = 5000;

// GoogleTest builds a new fixture object for each test, so the connectors' call lists start empty
// and the tests may compare exact counts.
class ProxyHttps : public testing::IsolatedTest
{
protected:
    // The base set-up runs before scratch() is used. The connectors are installed last, as
    // process-wide stacks that the connect path picks up by itself.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        const auto ca = scratch() / "ca.crt";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a TLS stack can read it.
        std::ofstream(ca) << factory_.ca_certificate();
        // OpenSSL reads its trusted roots from the places these two variables name. Pointing the
        // file at the test CA makes certificates from factory_.server() verify.
        trust_file_.emplace("SSL_CERT_FILE", ca.string());
        trust_dir_.emplace("SSL_CERT_DIR", std::nullopt);
        trusted_ =
            testing::CertificateFactory::write(scratch(), "trusted", factory_.server({{"localhost"}, {"127.0.0.1"}}));
        self_signed_ = testing::CertificateFactory::write(
            scratch(), "self", testing::CertificateFactory::self_signed({{"localhost"}, {"127.0.0.1"}}));
        portable_ = std::make_shared<FakeTlsConnector>(tls::portable_tls());
        system_ = std::make_shared<FakeTlsConnector>(tls::system_tls());
        tls::set_portable_tls(portable_);
        tls::set_system_tls(system_);
    }
    // The variables are put back while the scratch directory they refer to is still in the base
    // class's hands.
    void TearDown() override
    {
        trust_file_.reset();
        trust_dir_.reset();
        IsolatedTest::TearDown();
    }

    // stunnel with the certificate in front of tinyproxy; returns the proxy URL.
    std::string https_proxy(const std::pair<std::filesystem::path, std::filesystem::path>& certificate,
                            bool proxy_auth = false)
    {
        // tinyproxy starts first because stunnel has to be told the port to forward to. With
        // proxy_auth it demands a login, which use() never supplies.
        tinyproxy_ = testing::start_tinyproxy(
            scratch(), "127.0.0.1", proxy_auth ? std::optional(testing::Credentials{"user", "secret"}) : std::nullopt);
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and so do not
        // compile in a function that returns a string.
        EXPECT_TRUE(tinyproxy_.failure.empty()) << tinyproxy_.failure;
        stunnel_ = testing::start_stunnel(scratch(), certificate.first, certificate.second, tinyproxy_.port);
        EXPECT_TRUE(stunnel_.failure.empty()) << stunnel_.failure;
        // The URL names stunnel's port, so the client meets TLS first. It is kept in url_ because
        // the recorded TLS choices are looked up by this exact text.
        url_ = "https://127.0.0.1:" + std::to_string(stunnel_.port);
        return url_;
    }

    // The proxy URL travels in the Socks5Server setting whatever its scheme is. The two empty
    // strings leave the login out, which the refusal test relies on.
    void use(const std::string& proxy_url, const std::string& fallback_option)
    {
        config::set_socks_settings(config::Socks5Server{proxy_url, "", ""});
        config::set_option("allow-insecure-tls-fallback", fallback_option);
    }

    // Carries the outcome out of the runtime as plain values, so a test can inspect it after the
    // connection itself is gone.
    struct Connected
    {
        std::string error; // empty on success
        std::string echoed;
        asio::ip::tcp::endpoint local;
    };

    // Connects and echoes "ping" on one runtime: a connection lives on the runtime that made it.
    Connected connect()
    {
        // The coroutine reaches `this` through the lambda object, not through its own frame. That
        // object is a temporary that lasts until the end of the full expression, and block_on
        // finishes within it.
        return runtime::block_on([this]() -> asio::awaitable<Connected> {
            auto connection =
                co_await socket_client::proxy_aware_tcp_connect(echo_.address(), std::nullopt, kTimeoutMs);
            if (!connection) {
                co_return Connected{connection.error().text, {}, {}};
            }
            auto echoed = co_await testing::echo_frame(*connection, "ping");
            co_return Connected{{}, echoed, connection->local_address().value_or(asio::ip::tcp::endpoint{})};
        }());
    }

    // "connected" or the error's text; takes its target by value, so it may outlive the caller's frame.
    static asio::awaitable<std::string> connect_text(std::string target)
    {
        auto connection = co_await socket_client::proxy_aware_tcp_connect(std::move(target), std::nullopt, kTimeoutMs);
        co_return connection ? std::string("connected") : connection.error().text;
    }

    // Reduces the calls to one flag each, in call order: {false, true} means a checking attempt
    // followed by one without checks. Comparing the whole vector tests the number of attempts and
    // their order at once.
    std::vector<bool> unchecked_flags(const FakeTlsConnector& connector)
    {
        std::vector<bool> flags;
        for (const auto& call : connector.calls()) {
            flags.push_back(call.unchecked);
        }
        return flags;
    }

    std::optional<testing::ScopedEnv> trust_file_;
    std::optional<testing::ScopedEnv> trust_dir_;
    testing::CertificateFactory factory_;
    std::pair<std::filesystem::path, std::filesystem::path> trusted_;
    std::pair<std::filesystem::path, std::filesystem::path> self_signed_;
    std::shared_ptr<FakeTlsConnector> portable_;
    std::shared_ptr<FakeTlsConnector> system_;
    testing::ScriptedServer echo_{testing::echo_script()};
    // Members are destroyed in reverse order, so the TLS front goes before the proxy it forwards
    // to.
    testing::Peer tinyproxy_;
    testing::Peer stunnel_;
    std::string url_;
};

TEST_F(ProxyHttps, TrustedCertificateTakesOneAttemptAndIsRecorded)
{
    use(https_proxy(trusted_), "N");
    const auto connection = connect();
    ASSERT_EQ(connection.error, "");
    EXPECT_EQ(connection.echoed, "ping");
    EXPECT_EQ(unchecked_flags(*portable_), std::vector<bool>{false});
    EXPECT_EQ(system_->calls().size(), 0u);
    EXPECT_EQ(portable_->calls()[0].server_name, "127.0.0.1");
    EXPECT_EQ(tls::tls_type_for_url(url_), TlsType::PortableTls);
    // The option is switched to "Y" without connecting again, so the false below cannot be put
    // down to the fallback being turned off.
    use(url_, "Y");
    EXPECT_EQ(tls::accept_invalid_cert_for_url(url_), false);
}

// With the fallback off the chain is portable with checks, then system with checks, then the end.
// The error reported is the TLS one, and no choice is recorded for the URL.
TEST_F(ProxyHttps, SelfSignedWithoutFallbackFailsAfterBothCheckingStacks)
{
    use(https_proxy(self_signed_), "N");
    const auto connection = connect();
    ASSERT_NE(connection.error, "");
    EXPECT_TRUE(connection.error.starts_with("The native tls error: ")) << connection.error;
    EXPECT_EQ(unchecked_flags(*portable_), std::vector<bool>{false});
    EXPECT_EQ(unchecked_flags(*system_), std::vector<bool>{false});
    EXPECT_EQ(tls::tls_type_for_url(url_), std::nullopt);
    // The final failure is logged once, in its debug form.
    std::size_t errors = 0;
    // Filtering by level and target keeps records of other components out of the count.
    for (const auto& record : logs.records()) {
        if (record.level == log::Level::Error && record.target == "qel_common::proxy") {
            ++errors;
            EXPECT_TRUE(record.text.starts_with("Failed to connect to the HTTPS proxy server " + url_ +
                                                ": NativeTlsError(Error { kind: "))
                << record.text;
            // The display text starts with "The native tls error: ", which is 22 characters long.
            // Cutting it off leaves the stack's own message, the part that the display and debug
            // forms share.
            EXPECT_NE(record.text.find(connection.error.substr(22)), std::string::npos) << record.text;
        }
    }
    EXPECT_EQ(errors, 1u);
}

// The full chain has three attempts: portable with checks, system with checks, portable without
// checks. The portable connector therefore shows two calls and the system one a single call.
TEST_F(ProxyHttps, SelfSignedWithFallbackEndsUncheckedAndRecordsIt)
{
    use(https_proxy(self_signed_), "Y");
    const auto connection = connect();
    ASSERT_EQ(connection.error, "");
    EXPECT_EQ(connection.echoed, "ping");
    EXPECT_EQ(unchecked_flags(*portable_), (std::vector<bool>{false, true}));
    EXPECT_EQ(unchecked_flags(*system_), std::vector<bool>{false});
    EXPECT_EQ(tls::tls_type_for_url(url_), TlsType::PortableTls);
    EXPECT_EQ(tls::accept_invalid_cert_for_url(url_), true);
    EXPECT_EQ(
        logs.count(log::Level::Warn, "Connecting to the HTTPS proxy " + url_ + " without checking its certificate"),
        1u);
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Connecting to the HTTPS proxy " + url_ + " failed with PortableTls, trying SystemTls"),
              1u);
    EXPECT_EQ(logs.count(log::Level::Warn, "Connecting to the HTTPS proxy " + url_ +
                                               " failed with SystemTls, trying PortableTls without certificate checks"),
              1u);

    // The recorded choice is taken at once next time.
    const auto again = connect();
    ASSERT_EQ(again.error, "");
    // The third portable call is the second connection's only attempt. The system count stays at
    // 1, so the checking attempts were not repeated.
    EXPECT_EQ(unchecked_flags(*portable_), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(system_->calls().size(), 1u);
}

// The handshake works here and the proxy itself answers 407. Even with the fallback set to "Y" the
// chain stops after the two checking attempts, so a failure that is not about the certificate does
// not lead to an unchecked one.
TEST_F(ProxyHttps, ProxyRefusalBehindTrustedCertificateMakesNoUncheckedAttempt)
{
    use(https_proxy(trusted_, true), "Y");
    const auto connection = connect();
    ASSERT_NE(connection.error, "");
    EXPECT_EQ(connection.error, "The HTTP code is not equal 200: 407");
    EXPECT_EQ(unchecked_flags(*portable_), std::vector<bool>{false});
    EXPECT_EQ(unchecked_flags(*system_), std::vector<bool>{false});
    EXPECT_EQ(tls::tls_type_for_url(url_), std::nullopt);
}

// A choice recorded beforehand replaces the usual order: SystemTls goes straight to the system
// stack, while Plain ends in an error before either connector is called. The system count of 1 at
// the end is left over from the first connection.
TEST_F(ProxyHttps, RecordedChoicesPickTheLeg)
{
    use(https_proxy(trusted_), "N");
    tls::record_tls_choice(url_, TlsType::SystemTls, false);
    const auto system_only = connect();
    ASSERT_EQ(system_only.error, "");
    EXPECT_EQ(system_only.echoed, "ping");
    EXPECT_EQ(portable_->calls().size(), 0u);
    EXPECT_EQ(unchecked_flags(*system_), std::vector<bool>{false});

    tls::record_tls_choice(url_, TlsType::Plain, false);
    const auto plain = connect();
    EXPECT_EQ(plain.error, "Unreachable, TlsType::Plain in HTTPS proxy");
    EXPECT_EQ(portable_->calls().size(), 0u);
    EXPECT_EQ(system_->calls().size(), 1u);
}

TEST_F(ProxyHttps, SystemStackAloneSucceedsOnItsOwnConnection)
{
    use(https_proxy(trusted_), "N");
    // The portable attempt is made to fail although the certificate is good, which leaves the
    // system stack to carry the connection.
    portable_->script(1, FakeTlsConnector::Outcome::Other);
    const auto connection = connect();
    ASSERT_EQ(connection.error, "");
    EXPECT_EQ(connection.echoed, "ping");
    EXPECT_EQ(tls::tls_type_for_url(url_), TlsType::SystemTls);
    ASSERT_EQ(system_->calls().size(), 1u);
    // The carrying socket is the system leg's new connection, not the first one.
    EXPECT_EQ(connection.local, system_->calls()[0].local);
    EXPECT_NE(connection.local, portable_->calls()[0].local);
}

// The fake clock lets the time-out pass without waiting. connect() would not do here, since it
// blocks until the outcome is known and the clock has to move while the connect is pending.
TEST_F(ProxyHttps, PassedDeadlineEndsTheChain)
{
    use(https_proxy(trusted_), "Y");
    portable_->script(1, FakeTlsConnector::Outcome::Hang);
    auto clock = std::make_shared<testing::FakeClock>();
    set_clock(clock);
    testing::RuntimeDriver driver;
    auto outcome = driver.spawn(connect_text(echo_.address()));
    // Time may move only once the portable attempt is under way. By then the deadline has been set
    // from the old clock reading.
    driver.run_until([&] { return portable_->calls().size() == 1; });
    driver.settle();
    // One millisecond past the limit: 5001 against 5000.
    clock->advance(std::chrono::milliseconds(kTimeoutMs + 1));
    driver.run_until([&] { return outcome->done(); });
    // The clock is put back before the first ASSERT, because a failing ASSERT leaves the test at
    // once and would skip this line.
    set_clock(nullptr);
    ASSERT_TRUE(outcome->value.has_value());
    EXPECT_EQ(*outcome->value, "deadline has elapsed");
    // No system attempt follows, so the expired deadline ends the whole chain and not just one leg
    // of it.
    EXPECT_EQ(system_->calls().size(), 0u);
    EXPECT_EQ(tls::tls_type_for_url(url_), std::nullopt);
}

} // namespace
} // namespace qel_common::proxy
