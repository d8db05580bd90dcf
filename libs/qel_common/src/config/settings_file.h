#pragma once

// The one procedure by which the settings records are read from and written to their files.
// Neither returns an error: failures are logged, a load gives the record's defaults.

#include "toml_writer.h"

#include <toml++/toml.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace qel_common::config {

// The parsed document of the settings file of `suffix`; nothing when the file is missing
// (silently) or cannot be read or parsed (logged). Never rewrites or removes the file. The first
// load from a folder in this process removes the temporaries that killed stores left there.
std::optional<toml::table> read_settings_document(std::string_view suffix);

// Logs the failure of a load whose reader refused the document.
void log_rejected_settings(std::string_view suffix);

// `read(document, record)` fills a default record and returns false to refuse the document.
template <class Record, class Reader>
Record load_settings_file(std::string_view suffix, Reader&& read)
{
    Record record{};
    auto document = read_settings_document(suffix);
    if (!document) {
        return record;
    }
    if (!read(*document, record)) {
        log_rejected_settings(suffix);
        return Record{};
    }
    return record;
}

// Writes the document through a fresh temporary file in the same directory, flushed and
// renamed over the old file; the file ends with mode 0600.
void store_settings_file(std::string_view suffix, const TomlTable& document);

} // namespace qel_common::config
