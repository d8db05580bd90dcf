#include "api_request.h"

#include "config/option_maps.h"
#include "config/option_scopes.h"
#include "config/rendezvous_server.h"
#include "constants.h"
#include "https_peers.h"
#include "isolated_test.h"
#include "log.h"
#include "rendezvous_proxy_peer.h"
#include "runtime/block_on.h"

#include <gtest/gtest.h>

#include <regex>

#include <unistd.h>

namespace libtarnwick::common {
namespace {

namespace config = qel_common::config;
namespace fs = std::filesystem;
using qel_common::log::Level;
using qel_common::runtime::block_on;
using qels_http::testing::ScriptedServer;
using testing::RendezvousProxyPeer;

void set_builtin(const std::string& key, const std::string& value)
{
    config::OptionMapsWriter writer{&config::builtin_settings()};
    writer.set(config::builtin_settings(), key, value);
}

// The HTTP library's connect error names the milliseconds it took.
std::string without_timing(const std::string& text)
{
    static const std::regex elapsed("after [0-9]+ ms");
    return std::regex_replace(text, elapsed, "after _ ms");
}

std::vector<std::string> without_timing(std::vector<std::string> texts)
{
    for (auto& text : texts) {
        text = without_timing(text);
    }
    return texts;
}

class ApiServerUrl : public qel_common::testing::IsolatedTest
{};

TEST_F(ApiServerUrl, BaseFromTheSettings)
{
    struct Case
    {
        const char* name;
        std::string api;
        std::string custom;
        bool registration_off = false;
        bool allow_https_21114 = false;
        std::string expected;
    };
    const Case cases[] = {
        {"registration off", "http://api.example", "h.example", true, false, ""},
        {"explicit kept", "http://api.example:5000/v", "", false, false, "http://api.example:5000/v"},
        {"https :21114/", "https://api.example:21114/", "", false, false, "https://api.example"},
        {"https :21114/ allowed", "https://api.example:21114/", "", false, true, "https://api.example:21114"},
        {"http :21114 kept", "http://api.example:21114/", "", false, false, "http://api.example:21114"},
        {"two slashes keep one", "http://api.example//", "", false, false, "http://api.example/"},
        {"rendezvous port 21116", "", "h.example:21116", false, false, "http://h.example:21114"},
        {"rendezvous without port", "", "h.example", false, false, "http://h.example:21114"},
        {"bracketed IPv6", "", "[2001:db8::1]:21116", false, false, "http://[2001:db8::1]:21114"},
        {"nothing set", "", "", false, false, std::string(qel_common::DEFAULT_API_URL)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_builtin("register-device", c.registration_off ? "N" : "");
        set_builtin("allow-https-21114", c.allow_https_21114 ? "Y" : "");
        EXPECT_EQ(api_server_url(c.api, c.custom), c.expected);
    }
    config::set_rendezvous_server_override("o.example:30000");
    EXPECT_EQ(api_server_url("", ""), "http://o.example:29998");
    EXPECT_EQ(qel_common::DEFAULT_API_URL.size(), 26u);
}

TEST_F(ApiServerUrl, HostsOfTheApiServer)
{
    config::set_option("api-server", "http://API.Example:1/base");
    EXPECT_TRUE(is_api_server_url("https://api.example:9/other?q"));
    EXPECT_FALSE(is_api_server_url("http://other.example/"));
    EXPECT_FALSE(is_api_server_url("not a url"));

    // The UI option cache was made at the first lookup: a later change is unseen until a restart.
    config::set_option("api-server", "");
    config::set_option("custom-rendezvous-server", "10.0.0.5:21116");
    EXPECT_TRUE(is_api_server_url("https://api.example/x"));
    restart_process_state();
    config::set_option("custom-rendezvous-server", "10.0.0.5:21116");
    EXPECT_TRUE(is_api_server_url("http://10.0.0.5:21114/api"));

    restart_process_state();
    EXPECT_FALSE(is_api_server_url(std::string(qel_common::DEFAULT_API_URL) + "/api"))
        << "the public service is never the API server here";

    restart_process_state();
    config::set_option("api-server", "http://api.example");
    set_builtin("register-device", "N");
    EXPECT_FALSE(is_api_server_url("http://api.example/x"));
}

TEST_F(ApiServerUrl, LogFormHidesCredentialsAndQuery)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:secret@api.example:8080/p/q?token=1#f", "http://api.example:8080/p/q"},
        {"https://api.example:443/x", "https://api.example/x"},
        {"http://[::1]:21114/a", "http://[::1]:21114/a"},
        {"http://10.0.0.1", "http://10.0.0.1/"},
        {"no url", "<invalid-url>"},
    };
    for (const auto& [url, shown] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(url_for_log(url), shown);
    }
}

// Two HTTP servers: `direct` is the API server's, `relayed` the one the rendezvous server
// forwards to, so the route shows in which one was asked.
class ApiRequestRouting : public qel_common::testing::IsolatedTest
{
protected:
    static void SetUpTestSuite()
    {
        base_ = fs::temp_directory_path() / ("varno-api-routing-" + std::to_string(getpid()));
        fs::create_directories(base_ / "direct");
        fs::create_directories(base_ / "relayed");
        direct_ = new ScriptedServer(base_ / "direct");
        relayed_ = new ScriptedServer(base_ / "relayed");
        peer_ = new RendezvousProxyPeer("proxy", std::to_string(relayed_->port()));
    }
    static void TearDownTestSuite()
    {
        delete peer_;
        delete relayed_;
        delete direct_;
        fs::remove_all(base_);
    }
    void SetUp() override
    {
        IsolatedTest::SetUp();
        ASSERT_TRUE(peer_->started()) << "the rendezvous server did not start: is node or npm tweetnacl missing "
                                         "(scripts/install-deps)?";
        peer_->use();
        config::set_option("api-server", "http://127.0.0.1:" + std::to_string(direct_->port()));
    }

    static qel_common::Result<std::string> post(const std::string& url)
    {
        return block_on(post_api_request(url, R"({"a":1})", ""));
    }

    static inline fs::path base_;
    static inline ScriptedServer* direct_ = nullptr;
    static inline ScriptedServer* relayed_ = nullptr;
    static inline RendezvousProxyPeer* peer_ = nullptr;
};

enum class Answer
{
    Ok,
    NotFound,
    Busy,
    Refused,
    TooLarge,
};

TEST_F(ApiRequestRouting, Matrix)
{
    const auto closed_port = "1";
    for (const bool raw_tcp : {false, true}) {
        for (const bool websocket : {false, true}) {
            for (const bool api_host : {true, false}) {
                for (const auto answer :
                     {Answer::Ok, Answer::NotFound, Answer::Busy, Answer::Refused, Answer::TooLarge}) {
                    SCOPED_TRACE(::testing::Message() << "raw " << raw_tcp << " websocket " << websocket << " api "
                                                      << api_host << " answer " << static_cast<int>(answer));
                    set_builtin("use-raw-tcp-for-api", raw_tcp ? "Y" : "N");
                    config::set_option("allow-websocket", websocket ? "Y" : "N");
                    logs.clear();
                    const std::string host = api_host ? "127.0.0.1" : "localhost";
                    const std::string port = answer == Answer::Refused ? closed_port : std::to_string(direct_->port());
                    const char* query = answer == Answer::Ok         ? "?status=200&body=fine"
                                        : answer == Answer::NotFound ? "?status=404&body=missing"
                                        : answer == Answer::Busy     ? "?status=503&body=busy"
                                        : answer == Answer::TooLarge ? "?size=1048577"
                                                                     : "?status=200&body=relayed";
                    const std::string url = "http://" + host + ":" + port + "/api/x" + query;
                    const auto direct_before = direct_->requests().size();
                    const auto relayed_before = relayed_->requests().size();
                    // The direct leg's own error, for the Err(...) form of the warn line.
                    const auto direct_alone = answer == Answer::Refused
                                                  ? block_on(post_over_http(url, "{}", ""))
                                                  : qel_common::Result<std::pair<std::uint16_t, std::string>>{};

                    const auto result = post(url);

                    const bool proxy_only = raw_tcp && !websocket && api_host;
                    const bool failed =
                        answer == Answer::Busy || answer == Answer::Refused || answer == Answer::TooLarge;
                    const bool fallback = !proxy_only && failed && !websocket && api_host;
                    const bool relayed = proxy_only || fallback;
                    const std::size_t direct_asked = proxy_only || answer == Answer::Refused ? 0 : 1;
                    EXPECT_EQ(direct_->requests().size() - direct_before, direct_asked);
                    EXPECT_EQ(relayed_->requests().size() - relayed_before, relayed ? 1u : 0u);

                    std::vector<std::string> warns;
                    if (fallback) {
                        const std::string outcome = answer == Answer::Busy ? "Ok(503)"
                                                    : answer == Answer::TooLarge
                                                        ? "Err(\"API response too large\")"
                                                        : "Err(\"" + direct_alone.error().text + "\")";
                        warns.push_back("HTTP POST to " + url_for_log(url) + " failed or 5xx (result: " + outcome +
                                        "), trying TCP proxy fallback");
                    }
                    EXPECT_EQ(without_timing(logs.texts_at_least(Level::Warn)), without_timing(warns));

                    if (relayed || answer == Answer::Ok || answer == Answer::NotFound || answer == Answer::Busy) {
                        ASSERT_TRUE(result) << result.error().text;
                        const std::string expected = answer == Answer::Ok         ? "fine"
                                                     : answer == Answer::NotFound ? "missing"
                                                     : answer == Answer::Busy     ? "busy"
                                                     : answer == Answer::TooLarge ? std::string(1048577, 'x')
                                                                                  : "relayed";
                        EXPECT_EQ(*result, expected);
                    } else if (answer == Answer::TooLarge) {
                        ASSERT_FALSE(result);
                        EXPECT_EQ(result.error().text, kApiResponseTooLarge);
                    } else {
                        ASSERT_FALSE(result);
                        EXPECT_EQ(without_timing(result.error().text), without_timing(direct_alone.error().text));
                    }
                }
            }
        }
    }
}

TEST_F(ApiRequestRouting, FailedFallbackKeepsTheDirectAnswer)
{
    config::set_option("custom-rendezvous-server", "127.0.0.1:1");
    const std::string url = "http://127.0.0.1:" + std::to_string(direct_->port()) + "/api/x?status=503&body=busy";
    const auto result = post(url);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "busy");
    const auto warns = logs.texts_at_least(Level::Warn);
    ASSERT_EQ(warns.size(), 2u);
    EXPECT_EQ(warns[1], "TCP proxy fallback also failed: Failed to connect to 127.0.0.1:1");
}

TEST_F(ApiRequestRouting, RawRouteFailureIsTheResult)
{
    set_builtin("use-raw-tcp-for-api", "Y");
    config::set_option("custom-rendezvous-server", "127.0.0.1:1");
    const auto before = direct_->requests().size();
    const auto result = post("http://127.0.0.1:" + std::to_string(direct_->port()) + "/api/x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "Failed to connect to 127.0.0.1:1");
    EXPECT_EQ(direct_->requests().size(), before) << "no HTTP request on the rendezvous-only route";
}

} // namespace
} // namespace libtarnwick::common
