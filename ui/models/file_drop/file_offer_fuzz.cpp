// Any text as the peer's offer: the decoding and its name filter, then a free target for every
// kept name in a folder that already holds some of them. A kept name never leaves the folder.

#include "file_offer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

// Made once per process and removed at its exit.
struct Folder
{
    Folder()
        : path(std::filesystem::temp_directory_path() / ("varno_file_offer_fuzz_" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path / "folder");
        for (const char* name : {"a", "a (2)", "report.pdf"}) {
            std::ofstream(path / name) << "x";
        }
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

const std::filesystem::path& folder()
{
    static const Folder made;
    return made.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::set<std::string> taken;
    const std::string dir = folder().string();
    for (const auto& file : ui::decodeFileOffer(text)) {
        const auto& name = file.name;
        if (name.empty() || name == "." || name == ".." ||
            name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
            std::abort();
        }
        if (file.size < 0) {
            std::abort();
        }
        const auto target = ui::uniqueTarget(dir, name, taken);
        if (target && std::filesystem::path(*target).parent_path() != folder()) {
            std::abort();
        }
    }
    return 0;
}
