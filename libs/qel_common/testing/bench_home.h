#pragma once

// For benchmarks: a HOME of the benchmark's own (made once, removed at exit) and the fake
// platform services, installed again at every call so that a process-state reset can come first.

#include <filesystem>
#include <string_view>

namespace qel_common::testing {

const std::filesystem::path& bench_home();

// The bare reference of a settings store: open, write, fsync, close, rename over `path`, fsync
// the directory. No temporary-name search, no mode change, no error handling.
void bare_durable_write(const std::filesystem::path& path, std::string_view text);

} // namespace qel_common::testing
