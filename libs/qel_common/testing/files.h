#pragma once

// Whole-file reads and writes for tests that prepare or inspect settings files.

#include <filesystem>
#include <string>

namespace qel_common::testing {

// Creates the parent directories first.
void write_file(const std::filesystem::path& path, const std::string& bytes);
// "" when the file is missing.
std::string read_file(const std::filesystem::path& path);

} // namespace qel_common::testing
