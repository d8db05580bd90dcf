#pragma once

// Where the connect paths read the proxy settings and options. A process-wide source, replaced
// in tests; the default has no proxy and empty options.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qel_common::proxy {

struct ProxySettings
{
    std::string proxy;
    std::string username;
    std::string password;
};

struct SettingsSource
{
    std::function<std::optional<ProxySettings>()> proxy_settings;
    std::function<std::string(std::string_view key)> option;
};

std::optional<ProxySettings> current_proxy_settings();
std::string current_option(std::string_view key);

// An empty member keeps the default for that member.
void set_settings_source(SettingsSource source);

} // namespace qel_common::proxy
