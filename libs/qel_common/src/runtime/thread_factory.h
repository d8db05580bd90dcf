#pragma once

// Starting detached threads, behind an interface so a test can make creation fail.

#include "result.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace qel_common::runtime {

class ThreadFactory
{
public:
    virtual ~ThreadFactory() = default;
    // Starts `body` on a new detached thread with that stack size (0: the system's default).
    // The thread carries `name` as its operating-system name, cut to the 15 bytes Linux keeps;
    // an empty name leaves the inherited one. The error carries the system's text.
    virtual Result<void> spawn_detached(const std::string& name, std::size_t stack_bytes,
                                        std::function<void()> body) = 0;
};

// The POSIX threads of the process.
ThreadFactory& system_thread_factory();

} // namespace qel_common::runtime
