/*
 * Pins down how URLs map to host keys and how the two remembered choices are recorded, looked up,
 * gated by the option and cleared. The tests go through the public functions and the real option
 * store. The maps are process-wide, so the tests rely on the isolated fixture to start without
 * entries from one another.
 */
#include "tls_choice.h"

#include "config/option_scopes.h"
#include "isolated_test.h"

#include <gtest/gtest.h>

namespace qel_common::tls {
namespace {

class TlsChoice : public testing::IsolatedTest
{
protected:
    void set_fallback_option(std::string value) { config::set_option("allow-insecure-tls-fallback", value); }
};

TEST_F(TlsChoice, HostKeys)
{
    struct Case
    {
        const char* name;
        const char* url;
        const char* key;
    };
    const Case cases[] = {
        {"user_port_path_query", "https://user@host:8443/path?x=1", "host:8443"},
        {"websocket_path", "wss://host/ws/id", "host"},
        {"no_scheme", "host:443", "host:443"},
        {"other_scheme_same_key", "wss://host:8443", "host:8443"},
        {"at_in_path_stays_on_host", "https://host/a@b", "host"},
        {"at_in_path_cannot_move_host", "https://evil.example/x@bank.example", "evil.example"},
        {"at_in_query", "https://host?u=a@b", "host"},
        {"several_at_in_authority", "https://a@b@host:1/x", "host:1"},
        {"fragment_does_not_end", "https://host#frag", "host#frag"},
        {"upper_case_kept", "https://HOST", "HOST"},
        {"empty", "", ""},
        {"only_scheme", "https://", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(url_host_key(c.url), c.key);
    }
}

TEST_F(TlsChoice, PlainUrlsAreNeverRecordedNorLookedUp)
{
    // With the option on, a false for a plain URL can come only from its scheme, not from the
    // gate.
    set_fallback_option("Y");
    record_tls_choice("https://host", TlsType::PortableTls, true);
    // These two share the key "host" with the record above; had they been stored, the wss lookups
    // below would give SystemTls and false.
    record_tls_choice("http://host", TlsType::SystemTls, false);
    record_tls_choice("ws://host", TlsType::SystemTls, false);
    EXPECT_EQ(tls_type_for_url("http://host"), TlsType::Plain);
    EXPECT_EQ(tls_type_for_url("ws://host"), TlsType::Plain);
    EXPECT_EQ(accept_invalid_cert_for_url("http://host"), false);
    EXPECT_EQ(accept_invalid_cert_for_url("ws://host"), false);
    EXPECT_EQ(tls_type_for_url("wss://host"), TlsType::PortableTls);
    EXPECT_EQ(accept_invalid_cert_for_url("wss://host"), true);
    // Upper-case schemes are not plain: they use the table.
    EXPECT_EQ(tls_type_for_url("HTTP://host"), TlsType::PortableTls);
    EXPECT_EQ(tls_type_for_url("WS://host"), TlsType::PortableTls);
}

TEST_F(TlsChoice, OptionGatesTheAcceptInvalidFlag)
{
    record_tls_choice("https://host", TlsType::PortableTls, true);
    // The match is exact, so "y" and "Yes" count as off. While it is off, even a host without a
    // record gives false instead of an empty result.
    for (const char* value : {"", "N", "y", "Yes"}) {
        SCOPED_TRACE(value);
        set_fallback_option(value);
        EXPECT_EQ(accept_invalid_cert_for_url("https://host"), false);
        EXPECT_EQ(accept_invalid_cert_for_url("https://other"), false);
    }
    set_fallback_option("Y");
    EXPECT_EQ(accept_invalid_cert_for_url("https://host"), true);
    EXPECT_EQ(accept_invalid_cert_for_url("https://other"), std::nullopt);
}

TEST_F(TlsChoice, LastRecordWinsInBothMaps)
{
    set_fallback_option("Y");
    record_tls_choice("https://host:443", TlsType::PortableTls, true);
    // Scheme, user and path fall away, so this has the key "host:443" too and overwrites the first
    // record.
    record_tls_choice("wss://user@host:443/x", TlsType::SystemTls, false);
    EXPECT_EQ(tls_type_for_url("https://host:443"), TlsType::SystemTls);
    EXPECT_EQ(accept_invalid_cert_for_url("https://host:443"), false);
    // No default port is filled in: "host" and "host:443" are different keys.
    EXPECT_EQ(tls_type_for_url("https://host"), std::nullopt);
}

TEST_F(TlsChoice, ClearEmptiesBoth)
{
    set_fallback_option("Y");
    record_tls_choice("https://host", TlsType::PortableTls, true);
    clear_tls_choices();
    EXPECT_EQ(tls_type_for_url("https://host"), std::nullopt);
    EXPECT_EQ(accept_invalid_cert_for_url("https://host"), std::nullopt);
    // The plain answer needs no record, so clearing does not change it.
    EXPECT_EQ(tls_type_for_url("http://host"), TlsType::Plain);
}

} // namespace
} // namespace qel_common::tls
