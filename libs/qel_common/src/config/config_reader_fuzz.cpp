// Any bytes as the identity file: the load never crashes, and a record it accepts is written and
// read back equal.

#include "../../testing/fuzz_home.h"
#include "config/config.h"
#include "config/config_toml.h"
#include "config/settings_file.h"
#include "config/settings_paths.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::filesystem::path settings_file;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qel_common::testing::use_temporary_home();
    settings_file = qel_common::config::config_file_path("");
    std::filesystem::create_directories(settings_file.parent_path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace config = qel_common::config;
    {
        std::ofstream out(settings_file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)config::config_load();
    const auto document = config::read_settings_document("");
    if (!document) {
        return 0;
    }
    config::Config record;
    if (!config::read_config(*document, record)) {
        return 0;
    }
    // The file never carries `id`.
    record.id.clear();
    config::Config again;
    if (!config::read_config(toml::parse(config::emit_toml(config::write_config(record))), again) || again != record) {
        std::abort();
    }
    return 0;
}
