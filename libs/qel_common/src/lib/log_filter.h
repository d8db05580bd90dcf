#pragma once

// The level filter of the process's logger: a default level and per-target-prefix levels.
// A prefix covers its target and the targets below it at "::" boundaries; the longest prefix wins.

#include "log.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qel_common {

struct LogFilter
{
    log::Level default_level = log::Level::Debug;
    std::map<std::string, log::Level, std::less<>> targets;

    bool operator==(const LogFilter&) const = default;
};

// The environment variable that replaces the built-in filter.
inline constexpr std::string_view kLogSpecVariable = "VARNO_LOG";

// "LEVEL[,prefix=LEVEL]...", levels off/error/warn/info/debug/trace (ASCII case ignored),
// prefixes of "::"-separated words of letters, digits and "_". Nothing when any part is wrong.
std::optional<LogFilter> parse_log_spec(std::string_view spec);

// The canonical text of a filter, which parse_log_spec reads back into the same filter.
std::string format_log_spec(const LogFilter& filter);

// The daemon's filter when no valid VARNO_LOG text is given: third-party chatter held back.
LogFilter default_log_filter();

// The filter a VARNO_LOG text selects: its own when it parses whole, else the default.
LogFilter log_filter_from(std::optional<std::string_view> spec);

// Installs the filter's levels on the log facade, replacing the rules in force.
void apply_log_filter(const LogFilter& filter);

} // namespace qel_common
