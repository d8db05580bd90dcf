/*
 * Checks the public-host decision and the option read that depends on it. One table gives
 * addresses with their answers, a second test compares the decision with Node's URL parser on
 * international and upper-case names, and a last table combines a stored value with a configured
 * server. Only the option cases touch the config, so only they run in the isolated fixture.
 */
#include "public_service.h"

#include "config/option_maps.h"
#include "config/option_scopes.h"
#include "isolated_test.h"
#include "peers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace libtarnwick::common {
namespace {

namespace config = qel_common::config;

struct HostCase
{
    const char* name;
    std::string address;
    bool is_public;
};

// The negative rows put the domain where it is not the host: in a path, before an "@", or as the
// end of a longer label. Of two final dots one is dropped, and "varno.example." is still not the
// domain. The percent-encoded dot is decoded by the parser, so that row is public.
const HostCase kHostCases[] = {
    {"ServerWithPort", "rs1.varno.example:21116", true},
    {"DomainAlone", "varno.example", true},
    {"DomainWithFinalDot", "varno.example.", true},
    {"SubdomainWithFinalDot", "rs1.varno.example.", true},
    {"HttpsUrlOfRelay", "https://relay.varno.example/api", true},
    {"WebSocketUrlOfDomain", "wss://varno.example:21118/ws", true},
    {"HostPortWithPath", "rs1.varno.example:21116/x", true},
    {"FurtherLabelsAfterDomain", "varno.example.org", false},
    {"NoDotBeforeDomain", "myvarno.example", false},
    {"NoDotBeforeDomainWithPort", "evilvarno.example:21116", false},
    {"TwoFinalDots", "varno.example..", false},
    {"DomainOnlyInPath", "https://attacker.example/varno.example", false},
    {"DomainOnlyInUserInfo", "https://varno.example@attacker.example", false},
    {"Ipv4WithPort", "192.0.2.10:21116", false},
    {"BracketedIpv6WithPort", "[2001:db8::1]:21116", false},
    {"Empty", "", false},
    {"OnlyDot", ".", false},
    {"BareDomainText", "example", false},
    {"NotAUrlAtAll", "http://[", false},
    {"PercentEncodedDomain", "http://varno%2Eexample", true},
};

class PublicServiceHost : public ::testing::TestWithParam<HostCase>
{};

TEST_P(PublicServiceHost, Decides)
{
    EXPECT_EQ(is_public_service_host(GetParam().address), GetParam().is_public) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(Cases, PublicServiceHost, ::testing::ValuesIn(kHostCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rule applied to the host Node's URL gives for the same text.
bool node_decides(const nlohmann::json& fields)
{
    // A text that Node cannot parse has no host and counts as not public.
    if (!fields["ok"].get<bool>()) {
        return false;
    }
    std::string host = fields["hostname"].get<std::string>();
    if (host.ends_with('.')) {
        host.pop_back();
    }
    const std::string domain = "varno.example";
    return host == domain || (host.size() > domain.size() && host.ends_with("." + domain));
}

// Node gives the host in its mapped, lower-case form, so the comparison shows that our parser does
// the same mapping. The "b\xc3\xbc" literal is split because the hex escape would otherwise take
// the following "c" as one more digit.
TEST(PublicServiceHostNode, InternationalAndUpperCaseHostsAsNodeReadsThem)
{
    // Each given as a URL, so Node's one parse is ours too.
    const std::vector<std::string> inputs = {
        "https://RS1.VARNO.EXAMPLE/",
        "wss://Relay.Varno.Example:21118",
        "http://VARNO.example.",
        // Full-width letters and the ideographic full stop map to ASCII.
        "https://\xef\xbd\x96\xef\xbd\x81\xef\xbd\x92\xef\xbd\x8e\xef\xbd\x8f.example",
        "https://rs1\xe3\x80\x82varno.example",
        // A Cyrillic "а" in place of the Latin one is another name.
        "https://v\xd0\xb0rno.example",
        "https://b\xc3\xbc"
        "cher.varno.example",
        "https://xn--bcher-kva.VARNO.example",
        "https://VARNO.EXAMPLE\xef\xbc\x8e",
    };
    std::string input;
    for (const auto& text : inputs) {
        // As JSON each text is quoted and stays on one line, so the script's output lines can be
        // matched to the inputs by position.
        input += nlohmann::json(text).dump() + "\n";
    }
    const auto script = qel_common::testing::source_dir() / "libs/qel_common/src/url/url_fields.js";
    const auto node = qel_common::testing::find_on_path("node");
    ASSERT_FALSE(node.empty()) << "node is missing: install the Debian packages nodejs and npm";
    const auto out = qel_common::testing::run_command({node, script.string()}, input);
    ASSERT_EQ(out.exit_code, 0);
    std::istringstream lines(out.out);
    std::size_t i = 0;
    for (std::string line; std::getline(lines, line); ++i) {
        // Stops before inputs[i] could be read past the end if the script prints more lines than
        // it was given.
        ASSERT_LT(i, inputs.size());
        EXPECT_EQ(is_public_service_host(inputs[i]), node_decides(nlohmann::json::parse(line))) << inputs[i];
    }
    // Catches the opposite, a script that printed too few lines, for which the loop would just end
    // early.
    EXPECT_EQ(i, inputs.size());
}

struct GatedCase
{
    const char* name;
    const char* key;
    // A null pointer leaves the option unwritten, which is how the empty read comes about.
    const char* stored; // nullptr: not stored
    const char* server; // "custom-rendezvous-server"; nullptr: none configured
    const char* expected;
};

// The "N" appears only when three things meet: a gated key, no stored value and a server that is
// not public. The other rows break one of these at a time, for example "enable-webrtc-x", which is
// not gated because the whole name must match.
const GatedCase kGatedCases[] = {
    {"StoredYesWithOwnServer", "enable-webrtc", "Y", "192.0.2.55", "Y"},
    {"StoredNoWithPublicServer", "enable-udp-punch", "N", "rs1.varno.example", "N"},
    {"EmptyWithPublicServer", "enable-ipv6-punch", nullptr, "rs1.varno.example:21116", ""},
    {"EmptyWithOwnServer", "enable-webrtc", nullptr, "203.0.113.7", "N"},
    {"EmptyUdpPunchWithOwnServer", "enable-udp-punch", nullptr, "my.server.example", "N"},
    {"EmptyIpv6PunchWithOwnServer", "enable-ipv6-punch", nullptr, "my.server.example", "N"},
    // Nothing configured: the built-in default server, which is no public one.
    {"EmptyWithNoServerConfigured", "enable-webrtc", nullptr, nullptr, "N"},
    {"OtherEnableKeyUntouched", "enable-tcp-punch", nullptr, "203.0.113.7", ""},
    {"OtherKeyKeepsItsValue", "enable-port-forward-mux", "Y", "203.0.113.7", "Y"},
    {"GatedKeyNeedsTheExactName", "enable-webrtc-x", nullptr, "203.0.113.7", ""},
};

// IsolatedTest already is a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PublicServiceHostGated : public qel_common::testing::IsolatedTest, public ::testing::WithParamInterface<GatedCase>
{};

TEST_P(PublicServiceHostGated, ReadsLocalOption)
{
    const auto& c = GetParam();
    if (c.stored != nullptr) {
        config::set_local_option(c.key, c.stored);
    }
    // Both options are written before the read, because the server is looked up at the moment of
    // reading.
    if (c.server != nullptr) {
        config::set_option("custom-rendezvous-server", c.server);
    }
    EXPECT_EQ(get_local_option_gated(c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PublicServiceHostGated, ::testing::ValuesIn(kGatedCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace libtarnwick::common
