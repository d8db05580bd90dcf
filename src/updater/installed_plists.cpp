/*
 * Checks that an installed plist is a regular file and copies it to a backup path. The type and
 * mode come from lstat, then both files are opened through Descriptor, which closes them on the
 * early returns too, and copy_contents moves the bytes. The mode is set last, once the content is
 * complete.
 */
#include "installed_plists.h"

#include "system_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace libtarnwick::updater {
namespace {

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // The close's own result: a write-back failure shows there.
    bool close()
    {
        const int fd = fd_;
        // Cleared before the close, so the destructor sees -1 and does not close a number the
        // process may have handed out again.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

qel_common::Result<void> copy_contents(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        const auto n = ::read(from, buffer, sizeof buffer);
        if (n == 0) {
            return {};
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return qel_common::last_errno_error();
        }
        // write may take fewer bytes than asked: with n = 100 and 60 written, the next round sends
        // 40 from buffer + 60.
        for (ssize_t done = 0; done < n;) {
            const auto written = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return qel_common::last_errno_error();
            }
            done += written;
        }
    }
}

} // namespace

qel_common::Result<void> check_installed_plists(const std::filesystem::path& installed,
                                                const std::filesystem::path& backup)
{
    struct stat info
    {};
    // lstat looks at the path itself, so a link shows up as a link and is refused below even if
    // its target is a regular file.
    if (::lstat(installed.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return qel_common::make_error(qel_common::ErrorKind::NotFound,
                                          "[root-update] required installed plist is missing: " + installed.string());
        }
        return qel_common::last_errno_error();
    }
    if (!S_ISREG(info.st_mode)) {
        return qel_common::make_error(qel_common::ErrorKind::InvalidData,
                                      "[root-update] plist is not a regular file: " + installed.string());
    }
    // Opened without following a link, so a link put there after the check is refused too.
    Descriptor from(::open(installed.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (from.get() < 0) {
        return qel_common::last_errno_error();
    }
    Descriptor to(::open(backup.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (to.get() < 0) {
        return qel_common::last_errno_error();
    }
    if (auto copied = copy_contents(from.get(), to.get()); !copied) {
        return copied;
    }
    // The mask drops the file type: 0100644 & 07777 is 0644. Unlike the mode given to open, this
    // one is not cut by the umask. If fchmod fails, close() is skipped and the destructor closes
    // the file after the error has been taken from errno.
    if (::fchmod(to.get(), info.st_mode & 07777) != 0 || !to.close()) {
        return qel_common::last_errno_error();
    }
    return {};
}

} // namespace libtarnwick::updater
