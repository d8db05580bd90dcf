#include "settings_source.h"

#include "process_state.h"

#include <mutex>

namespace qel_common::proxy {

namespace {

std::mutex g_mutex;
SettingsSource g_source;

const bool g_reset_registered = process_state::register_reset([] { set_settings_source({}); });

} // namespace

std::optional<ProxySettings> current_proxy_settings()
{
    std::function<std::optional<ProxySettings>()> read;
    {
        std::lock_guard lock(g_mutex);
        read = g_source.proxy_settings;
    }
    return read ? read() : std::nullopt;
}

std::string current_option(std::string_view key)
{
    std::function<std::string(std::string_view)> read;
    {
        std::lock_guard lock(g_mutex);
        read = g_source.option;
    }
    return read ? read(key) : std::string{};
}

void set_settings_source(SettingsSource source)
{
    std::lock_guard lock(g_mutex);
    g_source = std::move(source);
}

} // namespace qel_common::proxy
