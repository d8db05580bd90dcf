#pragma once

// Option lookups and changes in the settings scope (override map, options of Config2, default
// map) and the local scope (the local override map, options of UiLocalConfig, the local default
// map), and the proxy in force. A key found in no layer reads as "".

#include "config2.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qel_common::config {

std::string get_option(std::string_view key);
// Defaults, overlaid by the stored options, overlaid by the fixed ones.
std::map<std::string, std::string> get_options();
// A fixed key, a value equal to its default or an empty value removes the stored entry.
// Stores only a change.
void set_option(const std::string& key, const std::string& value);
// Drops the entries that are fixed or equal to their default (empty values stay), then
// replaces the stored options when they differ.
void set_options(std::map<std::string, std::string> options);

std::string get_local_option(std::string_view key);
// As set_option in the local scope; "lang" = "default" stores "lang" as "" at every call.
void set_local_option(const std::string& key, const std::string& value);

// The fixed proxy, else the stored one, else the default one; none without a "proxy-url".
std::optional<Socks5Server> socks_settings();
// Ignored while "proxy-url" is fixed; a proxy repeating the defaults is not stored; a password
// longer than 128 characters is refused (logged).
void set_socks_settings(std::optional<Socks5Server> socks);
// Only the presence of "proxy-url" (fixed or default) or of a stored proxy counts.
bool is_proxy_configured();

} // namespace qel_common::config
