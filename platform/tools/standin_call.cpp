#include "standin_call.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace standin {

namespace fs = std::filesystem;

std::optional<fs::path> system_root()
{
    char self[4096];
    const auto n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return std::nullopt;
    }
    self[n] = '\0';
    std::ifstream in(fs::path(self).parent_path() / "tools.root");
    std::string root;
    if (!std::getline(in, root) || root.empty() || root.front() != '/') {
        return std::nullopt;
    }
    return fs::path(root);
}

void record_call(const fs::path& root, std::string_view tool, int argc, char** argv)
{
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const nlohmann::json line = {{"argv", std::vector<std::string>(argv, argv + argc)}, {"time", millis}};
    std::error_code ignored;
    fs::create_directories(root / "var/log", ignored);
    std::ofstream(root / "var/log" / (std::string(tool) + ".jsonl"), std::ios::app)
        << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

std::optional<fs::path> start_call(std::string_view tool, int argc, char** argv)
{
    auto root = system_root();
    if (!root) {
        std::fprintf(stderr, "%.*s: no system root in tools.root beside the program\n", static_cast<int>(tool.size()),
                     tool.data());
        return std::nullopt;
    }
    record_call(*root, tool, argc, argv);
    return root;
}

} // namespace standin
