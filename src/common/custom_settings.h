#pragma once

// Routing of the "default-settings" and "override-settings" objects of the custom client
// configuration into the option maps, and the built-in server settings.

#include <nlohmann/json_fwd.hpp>

namespace libtarnwick::common {

enum class SettingsScope
{
    Default,
    Override,
};

// Holds the scope's display, local and global write locks, then the builtin one, for the whole
// object, so readers see all of its entries or none.
void apply_custom_client_settings(const nlohmann::json& value, SettingsScope scope);

// The built-in server address, its key, the API server and the fixed switches.
void builtin_server_defaults();

} // namespace libtarnwick::common
