/*
 * Opens the lock file, verifies it, narrows its mode and takes a non-blocking flock, in that
 * order. The object owns the descriptor, and closing it in the destructor is what releases the
 * lock.
 */
#include "update_lock.h"

#include "system_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace libtarnwick::updater {

UpdateLock::UpdateLock(UpdateLock&& other) noexcept
    : fd_(other.fd_)
{
    // Leaves the source without a descriptor; otherwise both destructors would close it, and the
    // first would drop the lock.
    other.fd_ = -1;
}

UpdateLock::~UpdateLock()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

qel_common::Result<UpdateLock> UpdateLock::acquire(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return qel_common::last_errno_error();
    }
    // Takes ownership at once, so every return below closes the descriptor. The error result is
    // built before that close runs, so the close cannot change the errno it reads.
    UpdateLock lock(fd);
    struct stat st
    {};
    if (::fstat(fd, &st) != 0) {
        return qel_common::last_errno_error();
    }
    // Judged on the open descriptor and not on the path, so the file checked is the file that gets
    // locked.
    if (st.st_uid != 0 || !S_ISREG(st.st_mode)) {
        return qel_common::make_error(qel_common::ErrorKind::PermissionDenied,
                                      "[root-update] update lock is not a root-owned regular file");
    }
    int rc;
    // Repeats the call when a signal interrupts it.
    while ((rc = ::fchmod(fd, 0600)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        return qel_common::last_errno_error();
    }
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        if (errno == EWOULDBLOCK) {
            return qel_common::make_error(qel_common::ErrorKind::Other,
                                          "[root-update] another update is already running");
        }
        return qel_common::last_errno_error();
    }
    return lock;
}

} // namespace libtarnwick::updater
