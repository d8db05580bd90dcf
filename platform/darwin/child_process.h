#pragma once

// The one way this code base runs a program and collects what it wrote: posix_spawn by absolute
// path with an argument array (no shell, no PATH lookup) and a fixed minimal environment, each
// stream read through a pipe up to a cap, the child killed with its process group at a deadline.

#include "result.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::darwin {

inline constexpr const char* kChildEnvironmentPath = "PATH=/usr/bin:/bin:/usr/sbin:/sbin";

struct ChildOptions
{
    // Standard error goes to /dev/null unless captured.
    bool capture_stderr = false;
    // Per stream. What goes beyond is read and dropped, or, with `kill_on_overflow`, ends the run.
    std::size_t max_output_bytes = 65536;
    bool kill_on_overflow = false;
    std::chrono::milliseconds timeout{5000};
};

struct ChildRun
{
    std::string out;
    std::string err;
    // As waitpid reports it; after a kill the status says SIGKILL.
    int wait_status = 0;
    bool timed_out = false;
    bool overflowed = false;
};

// The child leads a process group of its own, so a kill reaches whatever it started; stdin is
// /dev/null. Fails only when the pipes cannot be made or the program cannot be started, with the
// system's error.
qel_common::Result<ChildRun> run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                                       const ChildOptions& options);

} // namespace platform::darwin

namespace platform::darwin {

// Starts the program and leaves it: a double fork whose intermediate child is reaped, so the
// program is nobody's child here. It leads a process group of its own, has /dev/null as stdin,
// stdout and stderr, no other descriptor, default signal handling, and PATH as above for its
// whole environment. Fails with the system's error when the fork or the exec fails.
qel_common::Result<void> start_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

} // namespace platform::darwin
