/*
 * Answers option and proxy lookups from three layers, the override map first, then the stored
 * record, then the default map, and applies changes to the stored layer alone. Option setters
 * first ask `keep_option_value` whether a value may be stored, then edit the record under its
 * exclusive lock and write the file only if the record changed, apart from one case for "lang".
 * Readers hold the same lock shared for the whole lookup. The file is written while the lock is
 * still held, so writes to disk follow the order of the changes in memory.
 */
#include "option_scopes.h"

#include "config2_global.h"
#include "option_maps.h"
#include "password_security/secret_text.h"
#include "ui_local_config.h"

#include <mutex>

namespace qel_common::config {
namespace {

namespace ps = password_security;

constexpr std::string_view kProxyUrl = "proxy-url";
constexpr std::string_view kProxyUsername = "proxy-username";
constexpr std::string_view kProxyPassword = "proxy-password";

// Lock order: the record's lock, then the override map, then the default map (taken even when
// an earlier layer answered).
std::string three_layers(std::string_view key, const OptionMap& overrides,
                         const std::map<std::string, std::string>& stored, const OptionMap& defaults)
{
    // `find` returns a copy of the value, which is why it can be moved out below, while the stored
    // value belongs to the record and must be copied.
    if (auto fixed = overrides.find(key)) {
        (void)defaults.contains(key);
        return std::move(*fixed);
    }
    // This map has no transparent comparator, so the key needs a real `std::string`. An entry
    // holding "" ends the search too: the caller gets "" and not the default.
    if (auto it = stored.find(std::string(key)); it != stored.end()) {
        (void)defaults.contains(key);
        return it->second;
    }
    return defaults.get(key);
}

std::optional<Socks5Server> proxy_of(const OptionMap& map)
{
    // The URL alone decides whether the map names a proxy; a missing user name or password becomes
    // "".
    auto url = map.find(kProxyUrl);
    if (!url) {
        return std::nullopt;
    }
    return Socks5Server{std::move(*url), map.get(kProxyUsername), map.get(kProxyPassword)};
}

// True when the map names exactly this proxy; an absent key never matches.
bool repeats(const OptionMap& map, const Socks5Server& socks)
{
    // Compares optionals with strings, so an absent key differs even from "". Defaults holding
    // only a URL therefore do not match a proxy with that URL and an empty user name.
    return map.find(kProxyUrl) == socks.proxy && map.find(kProxyUsername) == socks.username &&
           map.find(kProxyPassword) == socks.password;
}

// The stored layer's change for one key; true when the map changed.
bool change_stored(std::map<std::string, std::string>& stored, const std::string& key, const std::string& value,
                   bool keep)
{
    // Removing a key that was not there reports no change, which spares the caller a file write.
    if (!keep || value.empty()) {
        return stored.erase(key) > 0;
    }
    // `try_emplace` leaves an existing value alone, so one lookup separates a new key, the same
    // value (no change) and a different value (overwritten below).
    auto [it, inserted] = stored.try_emplace(key, value);
    if (!inserted && it->second == value) {
        return false;
    }
    it->second = value;
    return true;
}

} // namespace

std::string get_option(std::string_view key)
{
    auto& global = config2_global();
    std::shared_lock lock(global.lock);
    return three_layers(key, override_settings(), global.record.options, default_settings());
}

std::map<std::string, std::string> get_options()
{
    auto& global = config2_global();
    std::shared_lock lock(global.lock);
    std::map<std::string, std::string> options;
    // Goes from the weakest layer to the strongest, each replacing what the one before put in;
    // another order would change which value wins.
    for (auto& [key, value] : default_settings().snapshot()) {
        options.insert_or_assign(key, std::move(value));
    }
    for (const auto& [key, value] : global.record.options) {
        options.insert_or_assign(key, value);
    }
    for (auto& [key, value] : override_settings().snapshot()) {
        options.insert_or_assign(key, std::move(value));
    }
    return options;
}

void set_option(const std::string& key, const std::string& value)
{
    const bool keep = keep_option_value(key, value, override_settings(), default_settings());
    auto& global = config2_global();
    std::unique_lock lock(global.lock);
    if (change_stored(global.record.options, key, value, keep)) {
        config2_store(global.record);
    }
}

void set_options(std::map<std::string, std::string> options)
{
    // With "fixed" overridden and "dflt" defaulting to "D", the input {fixed: x, dflt: D, empty:
    // ""} shrinks to {empty: ""}.
    std::erase_if(options, [](const auto& entry) {
        return !keep_option_value(entry.first, entry.second, override_settings(), default_settings());
    });
    auto& global = config2_global();
    std::unique_lock lock(global.lock);
    // Compared after the filter, so input that differs from the record only in dropped entries
    // causes no write.
    if (global.record.options == options) {
        return;
    }
    global.record.options = std::move(options);
    config2_store(global.record);
}

std::string get_local_option(std::string_view key)
{
    auto& global = ui_local_config_global();
    std::shared_lock lock(global.lock);
    return three_layers(key, override_local_settings(), global.record.options, default_local_settings());
}

void set_local_option(const std::string& key, const std::string& value)
{
    const bool keep = keep_option_value(key, value, override_local_settings(), default_local_settings());
    auto& global = ui_local_config_global();
    std::unique_lock lock(global.lock);
    // When the default map itself holds "default", `keep` is false and the call falls through to
    // `change_stored`, which removes the entry.
    if (keep && key == "lang" && value == "default") {
        // "default" means the system's language: stored as "", always written.
        global.record.options.insert_or_assign(key, std::string());
        ui_local_config_store(global.record);
        return;
    }
    if (change_stored(global.record.options, key, value, keep)) {
        ui_local_config_store(global.record);
    }
}

std::optional<Socks5Server> socks_settings()
{
    auto& global = config2_global();
    std::shared_lock lock(global.lock);
    // A fixed proxy is taken whole from the override map: its missing user name or password is not
    // filled in from the stored or default layer.
    if (auto fixed = proxy_of(override_settings())) {
        return fixed;
    }
    if (global.record.socks) {
        return global.record.socks;
    }
    return proxy_of(default_settings());
}

void set_socks_settings(std::optional<Socks5Server> socks)
{
    if (override_settings().contains(kProxyUrl)) {
        return;
    }
    // Exactly 128 characters pass and 129 are refused; the proxy stored before stays as it was.
    if (socks && ps::char_count(socks->password) > ps::kSecretMaxChars) {
        ps::log_refused_secret("socks.password", ps::kSecretMaxChars);
        return;
    }
    auto& global = config2_global();
    std::unique_lock lock(global.lock);
    if (global.record.socks == socks) {
        return;
    }
    // Applies only while nothing is stored. Once a proxy is stored, setting the default's values
    // replaces it with an explicit copy of them.
    if (!global.record.socks && socks && repeats(default_settings(), *socks)) {
        return;
    }
    global.record.socks = std::move(socks);
    config2_store(global.record);
}

bool is_proxy_configured()
{
    auto& global = config2_global();
    std::shared_lock lock(global.lock);
    // Looks at presence only, so an empty "proxy-url" or a stored proxy with an empty URL counts.
    return override_settings().contains(kProxyUrl) || global.record.socks.has_value() ||
           default_settings().contains(kProxyUrl);
}

} // namespace qel_common::config
