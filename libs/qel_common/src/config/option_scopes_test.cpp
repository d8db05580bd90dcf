/*
 * Checks how fixed, stored and default values combine in the settings and local scopes, and when a
 * change reaches the disk. The upper and lower layers are filled through `OptionMapsWriter`, the
 * stored one through the setters or straight through `config2_set`. To see whether a call writes,
 * a test deletes the configuration file, makes the call and looks whether the file is back.
 */
#include "config2.h"
#include "isolated_test.h"
#include "option_maps.h"
#include "option_scopes.h"
#include "settings_paths.h"
#include "ui_local_config.h"

#include <gtest/gtest.h>

namespace qel_common::config {
namespace {

class OptionScopes : public testing::IsolatedTest
{
protected:
    static void put(OptionMap& map, const std::string& key, const std::string& value)
    {
        OptionMapsWriter writer{&map};
        writer.set(map, key, value);
    }
    // Suffix "2" is the file behind the settings scope and the proxy, "_local" the one behind the
    // local scope.
    static bool exists(std::string_view suffix) { return std::filesystem::exists(config_file_path(suffix)); }
};

TEST_F(OptionScopes, ThreeLayers)
{
    put(override_settings(), "a", "fixed");
    put(default_settings(), "a", "default");
    put(default_settings(), "b", "default");
    put(default_settings(), "c", "default");
    auto record = config2_get();
    // Together with the maps above, "a" stands in three layers, "b" in two and "c" in the default
    // alone. "d" is stored as "" and "e" stands nowhere.
    record.options = {{"a", "stored"}, {"b", "stored"}, {"d", ""}};
    config2_set(record);
    struct Case
    {
        const char* key;
        const char* want;
    };
    const Case cases[] = {
        {"a", "fixed"}, {"b", "stored"}, {"c", "default"}, {"d", ""}, {"e", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(get_option(c.key), c.want);
    }
    // "d" and "e" both read as "" through `get_option`, but only "d" has an entry and so appears
    // here.
    EXPECT_EQ(get_options(),
              (std::map<std::string, std::string>{{"a", "fixed"}, {"b", "stored"}, {"c", "default"}, {"d", ""}}));

    put(override_local_settings(), "x", "fixed");
    put(default_local_settings(), "y", "default");
    // "mine" differs from the default, so it passes the keep test and then hides the default.
    set_local_option("y", "mine");
    EXPECT_EQ(get_local_option("x"), "fixed");
    EXPECT_EQ(get_local_option("y"), "mine");
    EXPECT_EQ(get_local_option("z"), "");
}

TEST_F(OptionScopes, SetOptionKeepsOnlyWhatMayBeStored)
{
    put(override_settings(), "fixed", "F");
    put(default_settings(), "dflt", "D");
    auto record = config2_get();
    // Put straight into the record, past the keep test, so that a fixed key has an old stored
    // value to lose.
    record.options = {{"fixed", "old"}, {"dflt", "old"}, {"plain", "old"}};
    config2_set(record);
    struct Case
    {
        const char* name;
        std::string key;
        std::string value;
        std::optional<std::string> stored;
        std::string effective;
    };
    // The rows share one record and depend on their order: "dflt" goes from "old" to removed to
    // "E", and "plain" from "old" to removed to "v".
    const Case cases[] = {
        {"a fixed key loses its stored value", "fixed", "new", std::nullopt, "F"},
        {"the default value removes the entry", "dflt", "D", std::nullopt, "D"},
        {"another value is stored", "dflt", "E", "E", "E"},
        {"an empty value removes the entry", "plain", "", std::nullopt, ""},
        {"a new key", "plain", "v", "v", "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_option(c.key, c.value);
        const auto options = config2_load().options;
        const auto it = options.find(c.key);
        EXPECT_EQ(it == options.end() ? std::nullopt : std::optional(it->second), c.stored);
        // The stored and the effective value are checked apart: after the first row "fixed" has no
        // stored entry yet still reads "F".
        EXPECT_EQ(get_option(c.key), c.effective);
    }
    // The value already stored, and a removal of nothing, write nothing.
    std::filesystem::remove(config_file_path("2"));
    // The last row left "plain" at "v", "absent" never had an entry, and "fixed" lost its entry in
    // the first row, so none of the three calls changes the record.
    set_option("plain", "v");
    set_option("absent", "");
    set_option("fixed", "x");
    EXPECT_FALSE(exists("2"));
}

TEST_F(OptionScopes, SetOptionsFilters)
{
    put(override_settings(), "fixed", "F");
    put(default_settings(), "dflt", "D");
    // "empty" survives here, whereas `set_option` with an empty value would remove the entry.
    set_options({{"fixed", "x"}, {"dflt", "D"}, {"empty", ""}});
    EXPECT_EQ(config2_get().options, (std::map<std::string, std::string>{{"empty", ""}}));
    EXPECT_EQ(config2_load().options, config2_get().options);
    std::filesystem::remove(config_file_path("2"));
    // The filter drops "fixed", and what is left equals the stored options, so the file must not
    // come back.
    set_options({{"empty", ""}, {"fixed", "y"}});
    EXPECT_FALSE(exists("2"));
}

TEST_F(OptionScopes, LangDefault)
{
    // No default exists for "lang" yet, so the value passes the keep test and takes the path that
    // stores "".
    set_local_option("lang", "default");
    EXPECT_EQ(ui_local_config_load().options, (std::map<std::string, std::string>{{"lang", ""}}));
    // Written again although "" was already stored.
    std::filesystem::remove(config_file_path("_local"));
    set_local_option("lang", "default");
    EXPECT_TRUE(exists("_local"));
    set_local_option("lang", "fr");
    EXPECT_EQ(get_local_option("lang"), "fr");

    // When "default" is the default itself, the stored entry goes instead.
    put(default_local_settings(), "lang", "default");
    // The value now equals its default, so the special "lang" path is skipped and the stored "fr"
    // is erased; the lookup then falls through to the default map.
    set_local_option("lang", "default");
    EXPECT_TRUE(ui_local_config_load().options.empty());
    EXPECT_EQ(get_local_option("lang"), "default");
}

TEST_F(OptionScopes, ProxyInForce)
{
    EXPECT_EQ(socks_settings(), std::nullopt);
    EXPECT_FALSE(is_proxy_configured());

    // Only the presence of "proxy-url" counts, even with an empty value.
    put(default_settings(), "proxy-url", "");
    // An entry with an empty URL still yields a proxy, with the two missing fields read as "".
    EXPECT_EQ(socks_settings(), (Socks5Server{"", "", ""}));
    EXPECT_TRUE(is_proxy_configured());

    put(default_settings(), "proxy-url", "socks5://d:1080");
    put(default_settings(), "proxy-username", "du");
    put(default_settings(), "proxy-password", "dp");
    // Repeating the defaults stores nothing; a different password is stored.
    set_socks_settings(Socks5Server{"socks5://d:1080", "du", "dp"});
    // Nothing was stored before the call, which is the condition for skipping a proxy that repeats
    // the defaults.
    EXPECT_FALSE(exists("2"));
    EXPECT_EQ(config2_get().socks, std::nullopt);
    // One differing field is enough for the whole proxy to be stored, including the parts equal to
    // the defaults.
    set_socks_settings(Socks5Server{"socks5://d:1080", "du", "other"});
    EXPECT_EQ(config2_get().socks, (Socks5Server{"socks5://d:1080", "du", "other"}));
    EXPECT_EQ(socks_settings(), (Socks5Server{"socks5://d:1080", "du", "other"}));

    // Removing the stored proxy brings back the default one.
    set_socks_settings(std::nullopt);
    EXPECT_EQ(config2_load().socks, std::nullopt);
    EXPECT_EQ(socks_settings(), (Socks5Server{"socks5://d:1080", "du", "dp"}));

    // A fixed proxy wins and cannot be changed.
    put(override_settings(), "proxy-url", "http://o:3128");
    // The user name and password are "" although the defaults hold "du" and "dp": layers are not
    // mixed within one proxy.
    EXPECT_EQ(socks_settings(), (Socks5Server{"http://o:3128", "", ""}));
    set_socks_settings(Socks5Server{"socks5://u:1", "", ""});
    // The call returned as soon as it saw the fixed URL, so the record still holds no proxy.
    EXPECT_EQ(config2_get().socks, std::nullopt);
    // The password used earlier in this test must not show up in the log.
    EXPECT_FALSE(logs.mentions("other"));
}

TEST_F(OptionScopes, DefaultsWithoutUrlGiveNoProxy)
{
    // User name and password sit in different maps and neither map has a "proxy-url", so neither
    // yields a proxy.
    put(default_settings(), "proxy-username", "u");
    put(override_settings(), "proxy-password", "p");
    EXPECT_EQ(socks_settings(), std::nullopt);
    EXPECT_FALSE(is_proxy_configured());
    // A stored proxy counts even with an empty URL; with no default it is stored.
    set_socks_settings(Socks5Server{"", "", ""});
    // Here the stored layer alone makes the answer true; its empty URL is not looked at.
    EXPECT_TRUE(is_proxy_configured());
    EXPECT_EQ(config2_load().socks, (Socks5Server{"", "", ""}));
}

TEST_F(OptionScopes, OverLongProxyPasswordRefused)
{
    set_socks_settings(Socks5Server{"socks5://h:1", "u", "p"});
    // 129 characters is one above the limit. The call must log once and leave the proxy from the
    // line before in place.
    set_socks_settings(Socks5Server{"socks5://h:1", "u", std::string(129, 'x')});
    EXPECT_EQ(logs.count(log::Level::Error, "Refusing to store socks.password: longer than 128 characters"), 1u);
    EXPECT_EQ(config2_get().socks, (Socks5Server{"socks5://h:1", "u", "p"}));
}

} // namespace
} // namespace qel_common::config
