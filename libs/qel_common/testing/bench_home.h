#pragma once

// For benchmarks: a HOME of the benchmark's own (made once, removed at exit) and the fake
// platform services, installed again at every call so that a process-state reset can come first.

#include <filesystem>

namespace qel_common::testing {

const std::filesystem::path& bench_home();

} // namespace qel_common::testing
