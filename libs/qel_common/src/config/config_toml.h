#pragma once

// The identity file's reader and writer, for the load and store procedure and for tests.

#include "config.h"
#include "toml_writer.h"

#include <toml++/toml.h>

namespace qel_common::config {

// Lenient: unknown keys are skipped, a value of the wrong type or shape gives the field's default.
bool read_config(const toml::table& document, Config& record);
// Keys in the file's order: enc_id, password, salt, key_pair, key_confirmed, then keys_confirmed.
TomlTable write_config(const Config& record);

} // namespace qel_common::config
