#pragma once

// Header-only, for fuzz targets (the testing library is not built in the fuzz preset): points
// HOME at a fresh temporary folder so that settings files land there.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qel_common::testing {

inline void use_temporary_home()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "varno-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    setenv("HOME", pattern.c_str(), 1);
}

} // namespace qel_common::testing
