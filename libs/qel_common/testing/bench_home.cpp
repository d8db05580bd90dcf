#include "bench_home.h"

#include "fake_platform.h"

#include <cstdlib>
#include <string>

namespace qel_common::testing {
namespace {

struct Home
{
    Home()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "varno-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path = pattern;
    }
    ~Home()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
};

} // namespace

const std::filesystem::path& bench_home()
{
    static Home home;
    setenv("HOME", home.path.c_str(), 1);
    set_platform_services(home.platform);
    return home.path;
}

} // namespace qel_common::testing
