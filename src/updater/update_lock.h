#pragma once

// The update lock: a root-owned regular file of mode 0600 held with an exclusive, non-blocking
// flock for one cycle, so two daemons never update at once.

#include "result.h"

#include <filesystem>

namespace libtarnwick::updater {

class UpdateLock
{
public:
    UpdateLock(UpdateLock&& other) noexcept;
    UpdateLock& operator=(UpdateLock&&) = delete;
    UpdateLock(const UpdateLock&) = delete;
    ~UpdateLock();

    // Opens (creating it, never through a link, closed on exec), checks owner and kind, sets
    // mode 0600 and takes the lock. Fails with "[root-update] update lock is not a root-owned
    // regular file", "[root-update] another update is already running" or the system's error.
    static qel_common::Result<UpdateLock> acquire(const std::filesystem::path& path);

private:
    explicit UpdateLock(int fd)
        : fd_(fd)
    {}
    int fd_;
};

} // namespace libtarnwick::updater
