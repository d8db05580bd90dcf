/*
 * Replaces a file so that readers find either the old or the new content: write_file_atomic fills
 * a temporary file beside the destination, syncs it, renames it over the destination and then
 * syncs the folder. The file's sync must come before the rename, or a crash could leave the final
 * name on incomplete data.
 */
#include "write_file_atomic.h"

#include "system_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace libtarnwick::platform::macos {
namespace {

qel_common::Result<void> write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return qel_common::last_errno_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// fsync stands in for the full-sync request of the Mac's file system.
qel_common::Result<void> write_synced(const std::filesystem::path& temporary, const std::filesystem::path& destination,
                                      std::string_view bytes, int& fd)
{
    // O_EXCL makes the open fail if the name is already taken, even by a symbolic link.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return qel_common::last_errno_error();
    }
    // Sets the mode exactly, since the umask narrows the one given to open but not this one.
    if (::fchmod(fd, 0644) != 0) {
        return qel_common::last_errno_error();
    }
    if (auto written = write_all(fd, bytes); !written) {
        return written;
    }
    if (::fsync(fd) != 0) {
        return qel_common::last_errno_error();
    }
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        return qel_common::last_errno_error();
    }
    return {};
}

qel_common::Result<void> sync_folder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return qel_common::last_errno_error();
    }
    const int result = ::fsync(fd);
    // Saved here because close may overwrite errno.
    const int code = errno;
    ::close(fd);
    if (result != 0) {
        return qel_common::errno_error(code);
    }
    return {};
}

} // namespace

qel_common::Result<void> write_file_atomic(const std::filesystem::path& destination, std::string_view bytes)
{
    std::filesystem::path temporary = destination;
    temporary += ".tmp." + std::to_string(::getpid());
    int fd = -1;
    auto written = write_synced(temporary, destination, bytes, fd);
    if (fd >= 0) {
        ::close(fd);
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    // An error from this step comes after the rename, so the new content is already in place.
    return sync_folder(destination.parent_path());
}

} // namespace libtarnwick::platform::macos
