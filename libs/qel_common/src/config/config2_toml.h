#pragma once

// The network file's reader and writer, for the load and store procedure, tests and fuzzing.

#include "config2.h"
#include "toml_writer.h"

#include <toml++/toml.h>

namespace qel_common::config {

// Lenient per field; false (the whole record's defaults) for a `socks` that is a string,
// number or boolean, or an array of more than three values.
bool read_config2(const toml::table& document, Config2& record);
// Keys in the file's order; the `socks` table only when present, `options` always.
TomlTable write_config2(const Config2& record);
// The same with the texts to write for the two secrets (their sealed forms, when storing).
TomlTable write_config2(const Config2& record, const std::string& unlock_pin,
                        const std::optional<std::string>& socks_password);

} // namespace qel_common::config
