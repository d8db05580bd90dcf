#pragma once

// The one line format of the log file:
//   "[2024-05-01 12:34:56.123456 +02:00] INFO [src/main.cpp:42] message"
// local time with microseconds and the UTC offset, the level in capitals, the source file
// relative to the repository ("<unnamed>" and 0 when the record has none).

#include <spdlog/formatter.h>

#include <memory>
#include <string_view>

namespace qel_common {

std::unique_ptr<spdlog::formatter> make_log_line_formatter();

// The source path as lines show it: below the repository root when it lies there.
std::string_view relative_source_path(std::string_view path);

} // namespace qel_common
