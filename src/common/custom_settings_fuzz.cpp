// The JSON apply path behind the signature: any JSON value routed in both scopes, then the
// built-in server settings, which must hold whatever the value wrote.

#include "custom_settings.h"

#include "config/option_maps.h"
#include "process_state.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace libtarnwick::common;
    const auto value = nlohmann::json::parse(data, data + size, nullptr, false);
    if (value.is_discarded()) {
        return 0;
    }
    apply_custom_client_settings(value, SettingsScope::Default);
    apply_custom_client_settings(value, SettingsScope::Override);
    builtin_server_defaults();
    if (qel_common::config::override_settings().get("verification-method") != "use-permanent-password" ||
        qel_common::config::builtin_settings().get("register-device") != "Y") {
        std::abort();
    }
    qel_common::process_state::reset_all();
    return 0;
}
