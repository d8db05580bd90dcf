#pragma once

// The local UI record: what belongs to this device's user interface. The service only reads and
// changes `options` (the local option scope); every other field is loaded and written back
// unchanged for the process that hosts the interface.

#include "lazy_record.h"
#include "toml_writer.h"

#include <toml++/toml.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qel_common::config {

// Field order is the file's key order.
struct UiLocalConfig
{
    std::string remote_id;
    std::string kb_layout_type;
    // Kept for the interface; nothing here interprets them.
    std::array<std::int32_t, 4> size{};
    std::vector<std::string> fav;
    std::map<std::string, std::string> options;
    std::map<std::string, std::string> ui_options;

    bool operator==(const UiLocalConfig&) const = default;
};

UiLocalConfig ui_local_config_load();
// Failures are logged.
void ui_local_config_store(const UiLocalConfig& record);

using UiLocalConfigGlobal = GuardedRecord<UiLocalConfig>;

// Loaded on first use (other first users wait); never read from the file again.
UiLocalConfigGlobal& ui_local_config_global();

// Lenient per field: a value of the wrong shape gives that field's default.
bool read_ui_local_config(const toml::table& document, UiLocalConfig& record);
// The four plain keys always, then the two tables.
TomlTable write_ui_local_config(const UiLocalConfig& record);

} // namespace qel_common::config
