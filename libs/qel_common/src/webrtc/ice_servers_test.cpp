#include "constants.h"
#include "log_capture.h"
#include "webrtc/ice_servers.h"

#include <gtest/gtest.h>

namespace qel_common::webrtc {
namespace {

IceServer defaults()
{
    IceServer server;
    for (auto entry : DEFAULT_STUN_LIST) {
        server.urls.emplace_back(entry);
    }
    return server;
}

IceServer one(std::string url, std::string user = "", std::string credential = "")
{
    return IceServer{{std::move(url)}, std::move(user), std::move(credential)};
}

TEST(IceServers, ParsesTheOptionText)
{
    const struct
    {
        std::string text;
        std::vector<IceServer> servers;
        std::vector<std::string> warnings;
    } cases[] = {
        {"", {defaults()}, {}},
        {"turn://u:p@198.51.100.1:3478", {defaults(), one("turn:198.51.100.1:3478", "u", "p")}, {}},
        {" stun:198.51.100.1 , turn://u:p@198.51.100.1?transport=udp",
         {one("stun:198.51.100.1:3478"), one("turn:198.51.100.1:3478", "u", "p")},
         {}},
        {"stun://who:pw@stun.example", {one("stun:stun.example:3478", "who", "pw")}, {}},
        {"turn://u@h:1,turn://:p@h:2,turn:h:3",
         {defaults()},
         {"Ignoring TURN server without credentials: turn:h:1 (use turn://user:pass@host:port)",
          "Ignoring TURN server without credentials: turn:h:2 (use turn://user:pass@host:port)",
          "Ignoring TURN server without credentials: turn:h:3 (use turn://user:pass@host:port)"}},
        {"stun:2001:db8::1",
         {defaults()},
         {"Ignoring ICE server stun:2001:db8::1: bracket IPv6 literals as [addr]:port"}},
        {"stun:[::1]", {one("stun:[::1]:3478")}, {}},
        {"stuns:[2001:db8::1]:5349", {one("stuns:[2001:db8::1]:5349")}, {}},
        {"stun:[::1]:70000,stun:[::1]:,stun:[::1]:-1",
         {one("stun:[::1]:3478"), one("stun:[::1]:3478"), one("stun:[::1]:3478")},
         {}},
        {"stun:[::1", {defaults()}, {}},
        {"stun:h:+19302", {one("stun:h:19302")}, {}},
        {"stun:h:65536,stun:h:-1,stun:h:",
         {defaults()},
         {"Ignoring ICE server stun:h:65536: invalid port", "Ignoring ICE server stun:h:-1: invalid port",
          "Ignoring ICE server stun:h:: invalid port"}},
        {"stun:h:++1", {defaults()}, {"Ignoring ICE server stun:h:++1: invalid port"}},
        {"stun::5,stun:h?transport=tcp", {one("stun::5:3478"), one("stun:h:3478")}, {}},
        {"turns://us%40er:p%C3%A4ss@relay.example:443",
         {defaults(), one("turns:relay.example:443", "us@er", "p\xc3\xa4ss")},
         {}},
        {"turn://u:%FF@h", {defaults(), one("turn:h:3478", "u", "\xef\xbf\xbd")}, {}},
        {"http://h,stun:,not a url,,STUN:Host:1", {one("stun:Host:1")}, {}},
    };
    for (const auto& c : cases) {
        testing::LogCapture logs;
        EXPECT_EQ(parse_ice_servers(c.text), c.servers) << c.text;
        EXPECT_EQ(logs.texts_at_least(log::Level::Warn), c.warnings) << c.text;
    }
}

TEST(IceServers, DefaultStunServersAreHostAndPortUnderThePublicServiceDomain)
{
    const auto servers = default_stun_servers();
    ASSERT_EQ(servers.size(), 4u);
    for (const auto& server : servers) {
        const auto colon = server.rfind(':');
        ASSERT_NE(colon, std::string::npos) << server;
        EXPECT_TRUE(server.substr(0, colon).ends_with("." + std::string(PUBLIC_SERVICE_DOMAIN))) << server;
        EXPECT_EQ(server.find("stun:"), std::string::npos);
    }
    EXPECT_EQ("stun:" + servers[0], DEFAULT_STUN_LIST[0]);
}

} // namespace
} // namespace qel_common::webrtc
