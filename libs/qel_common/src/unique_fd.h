#pragma once

// A file descriptor closed when its owner goes; not copyable.

#include <unistd.h>

namespace qel_common {

class UniqueFd
{
public:
    explicit UniqueFd(int fd = -1)
        : fd_(fd)
    {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

} // namespace qel_common
