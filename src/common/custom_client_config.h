#pragma once

// The signed "custom.txt" of a distributor's bundle: it renames the application and fills the
// option maps; the built-in server settings are written before and after it, so they always hold.
// Runs on the main thread at start-up, before logging exists; never fails the process.

#include <string_view>

namespace libtarnwick::common {

// "custom.txt" in "../Resources" beside the running executable's folder.
void load_custom_client_config();

// The trimmed file text, opened with the configured key.
void parse_custom_client_config(std::string_view text);
// The same with another verifying key (44 characters of base64).
void parse_custom_client_config_with_key(std::string_view text, std::string_view public_key_base64);

// The verifying key this build was configured with (VARNO_CUSTOM_CONFIG_KEY).
std::string_view custom_config_public_key();

// Leading and trailing Unicode white space removed.
std::string_view trim_unicode_white_space(std::string_view text);

} // namespace libtarnwick::common
