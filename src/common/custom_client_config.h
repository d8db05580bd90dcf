#pragma once

namespace libtarnwick::common {

// Applies "custom.txt" from the bundle's Resources folder (../Resources beside the executable's
// folder) before anything reads the application name. Never fails and never stops the process.
//
// For now a stand-in until the signed configuration lands: the trimmed file is read as a plain
// JSON object and only its "app-name" text is applied; no signature is checked.
void load_custom_client_config();

} // namespace libtarnwick::common
