/*
 * Tests the checked and unchecked TLS client configurations by real handshakes with local servers,
 * by the ClientHello they send and by the anchors they hold, then the PEM form of those anchors
 * and the rules for server names. The fixture provides a test CA in a scratch folder and unsets
 * SSL_CERT_DIR; the cases that need trust point SSL_CERT_FILE at that CA or at another file. Roots
 * are loaded whenever a configuration or PEM text is made, so the variable has to be set before
 * that.
 */
#include "tls_client_config.h"

#include "certificate_factory.h"
#include "client_hello.h"
#include "isolated_test.h"
#include "peers.h"
#include "proxy_peers.h"
#include "runtime/block_on.h"
#include "scoped_env.h"
#include "scripted_server.h"
#include "tls/tls_connector.h"
#include "verifier/compiled_roots.h"
#include "verifier/trust_anchors.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qel_common::verifier {
namespace {

namespace asio = boost::asio;
using testing::CertificateFactory;
using testing::ScopedEnv;
using testing::ServerNames;

struct HandshakeOutcome
{
    bool ok = false;
    // Tells a refused certificate from other failures, so a case that expects a refusal cannot
    // pass because the connection broke.
    bool certificate = false;
    std::string text;
};

HandshakeOutcome handshake(tls::TlsConnector& connector, std::uint16_t port, const std::string& name, bool unchecked)
{
    // The coroutine reads its captures through the lambda object, a temporary that lives until the
    // return expression is complete, and so until block_on is done.
    return runtime::block_on([&]() -> asio::awaitable<HandshakeOutcome> {
        asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
        auto [ec] = co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port},
                                                  asio::as_tuple(asio::use_awaitable));
        if (ec) {
            co_return HandshakeOutcome{false, false, "connect: " + ec.message()};
        }
        auto stream = co_await connector.handshake(std::move(socket), name, unchecked);
        if (!stream) {
            co_return HandshakeOutcome{false, stream.error().certificate(), stream.error().error.text};
        }
        co_return HandshakeOutcome{true, false, {}};
    }());
}

// Counts PEM headers in the installed Mozilla folder, which gives an expected number that does not
// come from the compiled list itself.
std::size_t certificates_in_mozilla_folder()
{
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/ca-certificates/mozilla")) {
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            count += line.starts_with("-----BEGIN CERTIFICATE-----") ? 1 : 0;
        }
    }
    return count;
}

// Shared ground for the cases that need certificates: a scratch folder, a CA of their own and a
// controlled environment.
class TlsServers : public testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The machine's own trust settings stay out of every case.
        no_dir_.emplace("SSL_CERT_DIR", std::nullopt);
        // The CA is only written here. SSL_CERT_FILE is left to the cases, since some need it to
        // name another file.
        ca_file_ = scratch() / "ca.crt";
        std::ofstream(ca_file_) << factory_.ca_certificate();
    }

    std::pair<std::filesystem::path, std::filesystem::path> make(const std::string& name, const testing::PemPair& pem)
    {
        return CertificateFactory::write(scratch(), name, pem);
    }

    void TearDown() override
    {
        // Dropped before the base class tears down, the reverse of the order in SetUp.
        no_dir_.reset();
        IsolatedTest::TearDown();
    }

    // Signs the server certificates of a case; its CA certificate is the one in ca_file_.
    CertificateFactory factory_;
    std::filesystem::path ca_file_;
    std::optional<ScopedEnv> no_dir_;
};

// Runs nine cases against two server programs with two connectors, 36 handshakes in all. Both
// connectors have to agree on each case.
TEST_F(TlsServers, CheckingAndUncheckedHandshakes)
{
    // Has to be in place before the first handshake, because it makes the test CA a platform root.
    const ScopedEnv trust("SSL_CERT_FILE", ca_file_.string());
    const auto named = make("named", factory_.server({{"localhost"}, {}}));
    const auto by_ip = make("by_ip", factory_.server({{}, {"127.0.0.1"}}));
    const auto expired = make("expired", factory_.server({{"localhost"}, {}}, true));
    // Names both localhost and the address, so a refusal can come only from the missing trust and
    // not from a wrong name.
    const auto self_signed = make("self", CertificateFactory::self_signed({{"localhost"}, {"127.0.0.1"}}));
    struct Case
    {
        const char* name;
        std::pair<std::filesystem::path, std::filesystem::path> files;
        std::string server_name;
        bool unchecked;
        bool ok;
    };
    // The three unchecked rows repeat a certificate and name that a checked row refuses, so the
    // switch alone accounts for the different result.
    const Case cases[] = {
        {"test_ca_by_name", named, "localhost", false, true},
        {"wrong_name", named, "other.example", false, false},
        {"expired", expired, "localhost", false, false},
        {"ip_name_by_ip", by_ip, "127.0.0.1", false, true},
        {"dns_only_certificate_by_ip", named, "127.0.0.1", false, false},
        {"self_signed_checked", self_signed, "localhost", false, false},
        {"self_signed_unchecked", self_signed, "localhost", true, true},
        {"expired_unchecked", expired, "localhost", true, true},
        {"wrong_name_unchecked", named, "other.example", true, true},
    };
    using Start =
        testing::Peer (*)(const std::filesystem::path&, const std::filesystem::path&, const std::filesystem::path&);
    // The two start functions share one signature, which lets the loop below treat the servers
    // alike.
    const std::pair<const char*, Start> servers[] = {{"s_server", &testing::start_openssl_server},
                                                     {"gnutls-serv", &testing::start_gnutls_server}};
    for (const auto& [server_name, start] : servers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(server_name) + " " + c.name);
            // A new server for each case, since it gets its certificate at start; both connectors
            // then use it in turn.
            auto peer = start(scratch(), c.files.first, c.files.second);
            ASSERT_TRUE(peer.failure.empty()) << peer.failure;
            for (const auto& connector : {tls::portable_tls(), tls::system_tls()}) {
                const auto outcome = handshake(*connector, peer.port, c.server_name, c.unchecked);
                EXPECT_EQ(outcome.ok, c.ok) << tls::to_string(connector->type()) << ": " << outcome.text;
                // A refusal counts only if it was for the certificate; a timeout or protocol error
                // would fail here.
                if (!c.ok) {
                    EXPECT_TRUE(outcome.certificate) << outcome.text;
                }
            }
        }
    }
}

// Looks at what the client sends first. The catcher closes without answering, so the handshake
// cannot succeed and its result is ignored; the received bytes are what is checked.
TEST_F(TlsServers, ClientHelloCarriesSniOnlyForNamesAndTheUncheckedSchemesInOrder)
{
    struct Case
    {
        const char* name;
        std::string server_name;
        bool unchecked;
        std::optional<std::string> sni;
    };
    // SNI carries DNS names only, so both address forms expect none, whether or not certificates
    // are checked.
    const Case cases[] = {
        {"name", "proxy.example", false, "proxy.example"},
        {"ipv4", "127.0.0.1", false, std::nullopt},
        {"ipv6", "::1", true, std::nullopt},
        {"name_unchecked", "proxy.example", true, "proxy.example"},
    };
    // The code points of the names in no_verifier_signature_algorithms, in the same order: 0x0201
    // is RSA+SHA1, 0x0807 is ed25519. Comparing vectors makes a changed order fail too.
    const std::vector<std::uint16_t> schemes = {0x0201, 0x0203, 0x0401, 0x0403, 0x0501, 0x0503, 0x0601,
                                                0x0603, 0x0804, 0x0805, 0x0806, 0x0807, 0x0808};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScriptedServer catcher({testing::ScriptStep::read_exactly(5), testing::ScriptStep::close()});
        (void)handshake(*tls::portable_tls(), catcher.port(), c.server_name, c.unchecked);
        const auto hello = testing::parse_client_hello(catcher.received());
        ASSERT_TRUE(hello.has_value());
        EXPECT_EQ(hello->server_name, c.sni);
        // The checked configuration sets no list of its own and sends OpenSSL's default, which is
        // not pinned down here.
        if (c.unchecked) {
            EXPECT_EQ(hello->signature_algorithms, schemes);
        }
    }
}

// The exact sum holds only if each compiled root parses and the store accepts it. SSL_CERT_FILE
// keeps the system bundle out, so the platform part is just the test CA.
TEST_F(TlsServers, AnchorsAreTheCompiledListPlusThePlatformRoots)
{
    EXPECT_EQ(compiled_roots().size(), certificates_in_mozilla_folder());
    {
        const ScopedEnv trust("SSL_CERT_FILE", ca_file_.string());
        auto config = build_tls_client_config(false);
        ASSERT_TRUE(config.has_value()) << config.error().text;
        EXPECT_EQ((*config)->anchor_count(), compiled_roots().size() + 1);
        EXPECT_FALSE((*config)->accept_invalid());
    }
    // Built outside the scope of the variable: this mode loads no roots, so the environment has no
    // effect on its count.
    auto unchecked = build_tls_client_config(true);
    ASSERT_TRUE(unchecked.has_value());
    EXPECT_EQ((*unchecked)->anchor_count(), 0u);
    EXPECT_TRUE((*unchecked)->accept_invalid());
}

// Ties the two forms of the anchors together: the PEM text must parse back to as many certificates
// as the store took. The test CA is not in the compiled list, so both count it once.
TEST_F(TlsServers, AnchorPemHoldsWhatTheConfigTrusts)
{
    const ScopedEnv trust("SSL_CERT_FILE", ca_file_.string());
    auto config = build_tls_client_config(false);
    ASSERT_TRUE(config.has_value()) << config.error().text;
    const auto pem = trust_anchors_pem();
    ASSERT_TRUE(pem.has_value()) << pem.error().text;
    const auto parsed = parse_pem_certificates(*pem);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.certificates.size(), (*config)->anchor_count());
    // The platform roots come last: the test CA closes the text.
    EXPECT_TRUE(pem->ends_with(factory_.ca_certificate())) << pem->substr(pem->size() - 200);
}

TEST_F(TlsServers, AnchorPemReadsAChangedFileAgainAndWritesARepeatedRootOnce)
{
    const ScopedEnv trust("SSL_CERT_FILE", ca_file_.string());
    const auto first = trust_anchors_pem();
    ASSERT_TRUE(first.has_value()) << first.error().text;
    EXPECT_TRUE(first->ends_with(factory_.ca_certificate()));

    // The same path with other content: the new roots, none of the old.
    const CertificateFactory other;
    const auto root = compiled_roots().front();
    // d2i_X509 advances the pointer it is given, hence a copy instead of root.der itself.
    const unsigned char* der = root.der;
    X509Ptr repeated(d2i_X509(nullptr, &der, static_cast<long>(root.size)));
    ASSERT_TRUE(repeated);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, repeated.get());
    char* repeated_pem = nullptr;
    const long repeated_size = BIO_get_mem_data(bio, &repeated_pem);
    // Opening the stream truncates the file, and the temporary closes at the end of the statement,
    // so the new content is on disk before the next load.
    std::ofstream(ca_file_) << std::string(repeated_pem, static_cast<std::size_t>(repeated_size))
                            << other.ca_certificate();
    // Freed only now because repeated_pem points into the BIO's memory.
    BIO_free(bio);
    const auto second = trust_anchors_pem();
    ASSERT_TRUE(second.has_value()) << second.error().text;
    EXPECT_TRUE(second->ends_with(other.ca_certificate()));
    EXPECT_EQ(second->find(factory_.ca_certificate()), std::string::npos);
    // A platform root that is also compiled in is written once.
    EXPECT_EQ(parse_pem_certificates(*second).certificates.size(), compiled_roots().size() + 1);
}

// The block has valid markers around a broken body, so parsing gives an error and no certificate.
// The build must still succeed with the compiled anchors alone.
TEST_F(TlsServers, CorruptCertFileWarnsAndTheCompiledAnchorsStillServe)
{
    const auto corrupt = scratch() / "corrupt.crt";
    std::ofstream(corrupt) << "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n";
    const ScopedEnv trust("SSL_CERT_FILE", corrupt.string());
    auto config = build_tls_client_config(false);
    ASSERT_TRUE(config.has_value()) << config.error().text;
    EXPECT_EQ((*config)->anchor_count(), compiled_roots().size());
    bool warned = false;
    // Compares only the start of the record, up to the path, because OpenSSL's own wording follows
    // it.
    for (const auto& record : logs.records()) {
        warned = warned || (record.level == log::Level::Warn && record.target == "qel_common::verifier" &&
                            record.text.starts_with("native root CA certificate loading errors: [\"could not load "
                                                    "PEM file " +
                                                    corrupt.string()));
    }
    EXPECT_TRUE(warned);
}

// Needs no fixture, as the names are judged without files or environment. An underscore is
// accepted although host names proper do not allow it.
TEST(TlsServerNames, DnsNamesAndAddresses)
{
    EXPECT_TRUE(tls::is_valid_server_name("proxy.example"));
    EXPECT_TRUE(tls::is_valid_server_name("under_score.example"));
    EXPECT_TRUE(tls::is_valid_server_name("192.0.2.8"));
    EXPECT_TRUE(tls::is_valid_server_name("2001:db8::1"));
    EXPECT_FALSE(tls::is_valid_server_name(""));
    EXPECT_FALSE(tls::is_valid_server_name("a b"));
    EXPECT_FALSE(tls::is_valid_server_name("-lead.example"));
    EXPECT_FALSE(tls::is_valid_server_name("a..b"));
    // A DNS label holds at most 63 characters, so 64 is the shortest one that is too long.
    EXPECT_FALSE(tls::is_valid_server_name(std::string(64, 'a') + ".example"));
}

} // namespace
} // namespace qel_common::verifier
