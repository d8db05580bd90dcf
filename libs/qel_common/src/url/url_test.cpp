#include "url.h"

#include "peers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace qel_common::url {
namespace {

struct CorpusCase
{
    const char* name;
    std::string input;
};

const std::vector<CorpusCase>& corpus()
{
    static const std::vector<CorpusCase> cases = {
        {"ip_and_port_without_scheme", "192.0.2.8:1080"},
        {"name_and_port_reads_as_scheme", "localhost:1080"},
        {"socks5_ipv6_without_port", "socks5://[2001:db8::8]"},
        {"stun_opaque_path", "stun:[::1]"},
        {"turn_with_userinfo_and_query", "turn://u%20x:p@h:3478?transport=udp"},
        {"short_ipv4_without_scheme", "127.1"},
        {"short_ipv4", "http://127.1"},
        {"hex_ipv4", "http://0x7f.1"},
        {"octal_ipv4", "http://0300.0250.0.1"},
        {"single_number_ipv4", "http://4294967295"},
        {"ipv4_too_large", "http://4294967296"},
        {"ipv4_five_parts", "http://1.2.3.4.5"},
        {"ipv4_part_over_255", "http://256.0.0.1"},
        {"ipv4_bad_octal", "http://1.2.3.09"},
        {"domain_ending_in_number", "http://foo.09"},
        {"domain_ending_in_hex", "http://a.b.0x"},
        {"ipv4_trailing_dot", "http://1.2.3.4."},
        {"ipv6_full_compressed", "http://[2001:db8:0:0:1:0:0:1]"},
        {"ipv6_loopback_long", "http://[0:0:0:0:0:0:0:1]"},
        {"ipv6_first_longest_run", "http://[1:0:0:2:0:0:0:3]"},
        {"ipv6_equal_runs", "http://[1:0:0:2:0:0:3:4]"},
        {"ipv6_single_zero_not_compressed", "http://[1:0:2:3:4:5:6:7]"},
        {"ipv6_embedded_ipv4", "http://[::ffff:192.0.2.1]"},
        {"ipv6_upper_case_with_port", "http://[2001:DB8::1]:8080"},
        {"ipv6_unclosed", "http://[::1"},
        {"ipv6_two_compressions", "http://[1::2::3]"},
        {"ipv6_nine_pieces", "http://[1:2:3:4:5:6:7:8:9]"},
        {"ipv6_bad_embedded_ipv4", "http://[::1.2.3]"},
        {"ipv6_in_non_special", "foo://[::1]:80"},
        {"port_zero", "http://h:0"},
        {"port_max", "http://h:65535"},
        {"port_too_large", "http://h:65536"},
        {"port_with_plus", "http://h:+1"},
        {"port_with_letters", "http://h:8080x"},
        {"port_empty", "http://h:/"},
        {"default_port_dropped", "http://h:80/"},
        {"https_default_port_dropped", "https://h:443"},
        {"ftp_default_port_dropped", "ftp://192.0.2.8:21"},
        {"ws_default_port", "ws://h:80/x"},
        {"wss_ipv6_default_port", "wss://[::1]:443"},
        {"non_special_port_too_large", "foo://h:99999"},
        {"backslashes_in_special", "http:\\\\h\\a\\b"},
        {"backslash_in_non_special", "foo://h\\a"},
        {"tabs_and_newlines", "ht\ttp://h\n/a\t/b"},
        {"surrounding_spaces", "  http://h/  "},
        {"leading_control", "\x01http://h"},
        {"upper_case_scheme_and_host", "HTTP://EXAMPLE.COM:80/"},
        {"userinfo_full", "http://u:p@h"},
        {"userinfo_user_only", "http://u@h"},
        {"userinfo_password_only", "http://:p@h"},
        {"userinfo_empty", "http://@h"},
        {"userinfo_two_at_signs", "http://u@@h"},
        {"userinfo_second_colon", "http://a:b:c@h"},
        {"userinfo_encoded", "socks5://user:pa%40ss@192.0.2.8:1080"},
        {"userinfo_special_characters", "http://a b;=[]^|`{}:x@h"},
        {"at_sign_without_host", "http://u@"},
        {"dot_segments", "http://h/a/./b/../c"},
        {"encoded_dot_segments", "http://h/%2e%2E/x/.%2e/y"},
        {"dot_segment_at_end", "http://h/a/.."},
        {"path_special_characters", "http://h/ !\"$%&'()*+,-.;<=>@[\\]^_`{|}~"},
        {"query_in_special", "http://h?a b'c\"<>"},
        {"query_in_non_special", "foo://h?a b'c"},
        {"fragment", "http://h#a b`<>\""},
        {"empty_query_and_fragment", "http://h/?#"},
        {"non_ascii_path_query_fragment", "http://example.com/\xc3\xb1?\xc3\xb1#\xc3\xb1"},
        {"non_ascii_opaque_host", "sc://\xc3\xb1"},
        {"non_ascii_domain", "http://\xc3\xb1.com"},
        {"percent_encoded_non_ascii_domain", "http://%C3%B1.com"},
        {"idna_upper_case_umlaut", "https://B\xc3\x9c"
                                   "CHER.example/"},
        {"idna_sharp_s_non_transitional", "http://fa\xc3\x9f"
                                          ".de"},
        {"idna_full_width_letters", "http://\xef\xbc\xa5\xef\xbc\xb8"
                                    ".com"},
        {"idna_ideographic_full_stop", "http://a\xe3\x80\x82"
                                       "b.example"},
        {"idna_cyrillic_label", "wss://\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80"
                                ".example:21118"},
        {"idna_punycode_kept", "http://XN--FA-HIA.de"},
        {"percent_encoded_domain", "http://%41.com"},
        {"percent_encoded_slash_in_domain", "http://a%2Fb"},
        {"bad_percent_in_domain", "http://%zz"},
        {"bad_percent_in_opaque_host", "foo://%zz"},
        {"space_in_domain", "http://a b/"},
        {"angle_in_domain", "http://a<b"},
        {"space_in_opaque_host", "foo://a b"},
        {"caret_in_domain", "http://a^b"},
        {"domain_trailing_dot", "http://a.b."},
        {"empty_special_host", "http://"},
        {"empty_non_special_host", "foo://"},
        {"non_special_empty_host_and_path", "foo:////x"},
        {"non_special_path_with_dot_prefix", "foo:/.//bar"},
        {"mailto", "mailto:user@example.com"},
        {"data_url", "data:text/plain,hello world"},
        {"opaque_path_with_controls", "x:a\x7f\x01"},
        {"delete_in_path", "http://h/\x7f"},
        {"scheme_with_plus_and_dot", "git+ssh.v2://h/x"},
        {"scheme_starting_with_digit", "1http://h"},
        {"no_colon", "localhost"},
        {"http_with_one_slash", "http:/h/x"},
        {"http_without_slashes", "http:h"},
        {"file_is_non_special_here", "filex://h/p"},
    };
    return cases;
}

nlohmann::json our_fields(const std::string& input)
{
    const auto parsed = parse(input);
    if (!parsed) {
        return {{"ok", false}};
    }
    const Url& u = *parsed;
    const std::string query = u.query.value_or("");
    const std::string fragment = u.fragment.value_or("");
    return {
        {"ok", true},
        {"href", u.serialize()},
        {"protocol", u.scheme + ":"},
        {"username", u.username},
        {"password", u.password},
        {"hostname", u.host ? u.host->serialize() : ""},
        {"port", u.port ? std::to_string(*u.port) : ""},
        {"pathname", u.path_text()},
        {"search", query.empty() ? "" : "?" + query},
        {"hash", fragment.empty() ? "" : "#" + fragment},
    };
}

std::vector<nlohmann::json> node_fields(const std::vector<CorpusCase>& cases)
{
    std::string input;
    for (const auto& c : cases) {
        input += nlohmann::json(c.input).dump() + "\n";
    }
    const auto script = (testing::source_dir() / "libs/qel_common/src/url/url_fields.js").string();
    const auto out = testing::run_command({"/usr/bin/env", "node", script}, input);
    EXPECT_EQ(out.exit_code, 0) << "node failed on " << script;
    std::vector<nlohmann::json> results;
    std::istringstream lines(out.out);
    for (std::string line; std::getline(lines, line);) {
        results.push_back(nlohmann::json::parse(line));
    }
    return results;
}

TEST(UrlNodeCorpus, EveryFieldAndFailureMatchesNode)
{
    const auto& cases = corpus();
    const auto node = node_fields(cases);
    ASSERT_EQ(node.size(), cases.size()) << "node's URL is missing: install nodejs (scripts/install-deps)";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto ours = our_fields(cases[i].input);
        EXPECT_EQ(ours, node[i]) << "input " << nlohmann::json(cases[i].input).dump();
    }
}

TEST(UrlNodeCorpus, SerialisationParsesBackToItself)
{
    for (const auto& c : corpus()) {
        SCOPED_TRACE(c.name);
        const auto first = parse(c.input);
        if (!first) {
            continue;
        }
        const auto text = first->serialize();
        const auto second = parse(text);
        ASSERT_TRUE(second.has_value()) << text;
        EXPECT_EQ(second->serialize(), text);
    }
}

TEST(UrlErrorKinds, EachFailureNamesItsKind)
{
    struct Case
    {
        const char* name;
        std::string input;
        ParseErrorKind kind;
    };
    const Case cases[] = {
        {"no_scheme", "192.0.2.8:1080", ParseErrorKind::RelativeUrlWithoutBase},
        {"no_colon", "localhost", ParseErrorKind::RelativeUrlWithoutBase},
        {"empty_host", "http://", ParseErrorKind::EmptyHost},
        {"user_without_host", "http://u@/x", ParseErrorKind::EmptyHost},
        {"port_before_host", "foo://:80", ParseErrorKind::EmptyHost},
        {"domain_not_utf8", "https://%ff.example", ParseErrorKind::IdnaError},
        {"domain_with_disallowed_code_point",
         "https://a\xef\xbf\xbd"
         ".example",
         ParseErrorKind::IdnaError},
        {"port_too_large", "http://h:65536", ParseErrorKind::InvalidPort},
        {"port_with_plus", "http://h:+1", ParseErrorKind::InvalidPort},
        {"ipv4_out_of_range", "http://1.2.3.256", ParseErrorKind::InvalidIpv4Address},
        {"ipv6_unclosed", "http://[::1", ParseErrorKind::InvalidIpv6Address},
        {"ipv6_garbage", "socks5://[2001:db8::g]", ParseErrorKind::InvalidIpv6Address},
        {"forbidden_in_domain", "http://a|b", ParseErrorKind::InvalidDomainCharacter},
        {"forbidden_in_opaque_host", "foo://a<b", ParseErrorKind::InvalidDomainCharacter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse(c.input);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), c.kind);
    }
}

TEST(UrlErrorKinds, TextsAreTheUserVisibleOnes)
{
    EXPECT_EQ(to_string(ParseErrorKind::EmptyHost), "empty host");
    EXPECT_EQ(to_string(ParseErrorKind::IdnaError), "invalid international domain name");
    EXPECT_EQ(to_string(ParseErrorKind::InvalidPort), "invalid port number");
    EXPECT_EQ(to_string(ParseErrorKind::RelativeUrlWithoutBase), "relative URL without a base");
    EXPECT_EQ(to_string(ParseErrorKind::SetHostOnCannotBeABaseUrl),
              "a cannot-be-a-base URL doesn\u2019t have a host to set");
}

} // namespace
} // namespace qel_common::url
