/*
 * A function-local static owns the temporary directory and the fake platform, so repeated
 * bench_home() calls set up the same pair again. bare_durable_write() shares no state with it and
 * aborts when the temporary file can't be opened, fully written or synced.
 */
#include "bench_home.h"

#include "fake_platform.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace qel_common::testing {
namespace {

struct Home
{
    Home()
    {
        // mkdtemp() replaces the X's in place, so the string must be writable and afterwards holds
        // the real path.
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

void bare_durable_write(const std::filesystem::path& path, std::string_view text)
{
    // Beside the target, so the rename stays within one directory.
    const auto temporary = path.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::abort();
    }
    // A short write counts as failure. Syncing before the rename keeps the final name from
    // pointing at data not yet on disk.
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0) {
        std::abort();
    }
    ::close(fd);
    ::rename(temporary.c_str(), path.c_str());
    const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
}

} // namespace qel_common::testing
