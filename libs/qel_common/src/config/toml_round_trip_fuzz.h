#pragma once

// For the settings-file fuzz targets: any TOML text through a record's reader; an accepted
// record written by our emitter and read again must be the same record.

#include "toml_writer.h"

#include <toml++/toml.h>

#include <cstdlib>
#include <string_view>

namespace qel_common::config {

template <class Record, class Read, class Write>
void check_toml_round_trip(std::string_view text, Read read, Write write)
{
    toml::table document;
    try {
        document = toml::parse(text);
    } catch (const toml::parse_error&) {
        return;
    }
    Record record;
    if (!read(document, record)) {
        return;
    }
    Record again;
    try {
        if (!read(toml::parse(emit_toml(write(record))), again)) {
            std::abort();
        }
    } catch (const toml::parse_error&) {
        std::abort();
    }
    if (!(again == record)) {
        std::abort();
    }
}

} // namespace qel_common::config
