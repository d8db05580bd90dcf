/*
 * Remembers for each server which TLS stack worked and whether its certificate was accepted
 * unchecked. A URL is reduced to its host key, and that key selects an entry in two separately
 * locked maps. Plain URLs are answered from the scheme alone and skip the maps. A registered reset
 * empties both maps along with the other process state.
 */
#include "tls_choice.h"

#include "config/option_scopes.h"
#include "process_state.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace qel_common::tls {

namespace {

// std::less<> lets a string_view be looked up without building a string.
template <class Value>
struct LockedMap
{
    std::shared_mutex mutex;
    std::map<std::string, Value, std::less<>> entries;

    // Returns a copy, so nothing refers into the map once the lock is released.
    std::optional<Value> find(std::string_view key)
    {
        std::shared_lock lock(mutex);
        const auto it = entries.find(key);
        if (it == entries.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    void put(const std::string& key, Value value)
    {
        std::unique_lock lock(mutex);
        entries.insert_or_assign(key, value);
    }
    void clear()
    {
        std::unique_lock lock(mutex);
        entries.clear();
    }
};

// A local static is built on first use, so it is ready even for calls made during static
// initialisation.
LockedMap<TlsType>& tls_type_cache()
{
    static LockedMap<TlsType> map;
    return map;
}

LockedMap<bool>& tls_accept_invalid_cache()
{
    static LockedMap<bool> map;
    return map;
}

const bool g_reset_registered = process_state::register_reset([] { clear_tls_choices(); });

} // namespace

std::string_view to_string(TlsType type)
{
    switch (type) {
    case TlsType::Plain:
        return "Plain";
    case TlsType::SystemTls:
        return "SystemTls";
    case TlsType::PortableTls:
        return "PortableTls";
    }
    // Reached for a value outside the enumerators, such as one cast from an integer.
    return "Unknown";
}

std::string url_host_key(std::string_view url)
{
    std::string_view rest = url;
    if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
        rest.remove_prefix(scheme_end + 3);
    }
    // The authority ends before the path or the query, so an "@" there cannot move the key to another host.
    rest = rest.substr(0, rest.find_first_of("/?"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
        rest.remove_prefix(at + 1);
    }
    return std::string(rest);
}

bool is_plain_url(std::string_view url)
{
    return url.starts_with("ws://") || url.starts_with("http://");
}

std::optional<TlsType> tls_type_for_url(std::string_view url)
{
    if (is_plain_url(url)) {
        return TlsType::Plain;
    }
    return tls_type_cache().find(url_host_key(url));
}

// An empty result means that nothing is recorded for the host, which differs from a recorded
// false.
std::optional<bool> accept_invalid_cert_for_url(std::string_view url)
{
    if (config::get_option("allow-insecure-tls-fallback") != "Y" || is_plain_url(url)) {
        return false;
    }
    return tls_accept_invalid_cache().find(url_host_key(url));
}

void record_tls_choice(std::string_view url, TlsType type, bool accept_invalid)
{
    if (is_plain_url(url)) {
        return;
    }
    // One key serves both maps, so a later record for the host replaces the type and the flag
    // together.
    const std::string key = url_host_key(url);
    tls_type_cache().put(key, type);
    tls_accept_invalid_cache().put(key, accept_invalid);
}

void clear_tls_choices()
{
    tls_type_cache().clear();
    tls_accept_invalid_cache().clear();
}

} // namespace qel_common::tls
