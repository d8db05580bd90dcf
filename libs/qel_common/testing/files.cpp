/*
 * Moves whole files between disk and strings in binary mode, so bytes pass unchanged; a write
 * replaces whatever the file held before.
 */
#include "files.h"

#include <fstream>
#include <iterator>

namespace qel_common::testing {

void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace qel_common::testing
