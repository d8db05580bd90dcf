#include "custom_client_config.h"

#include "config/app_names.h"
#include "log.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace libtarnwick::common {

void load_custom_client_config()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !executable.has_parent_path()) {
        return;
    }
    const auto path = executable.parent_path() / "../Resources" / "custom.txt";
    if (!std::filesystem::is_regular_file(path, error)) {
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        qel_common::log::error("libtarnwick::common", "Failed to read custom client config");
        return;
    }
    const auto config = nlohmann::json::parse(text.str(), nullptr, false);
    if (config.is_object() && config.contains("app-name") && config["app-name"].is_string()) {
        qel_common::config::set_app_name(config["app-name"].get<std::string>());
    }
}

} // namespace libtarnwick::common
