#pragma once

// The entry of `service`: "--write-plists" as the second argument writes the launchd jobs and
// exits 0 or 1; anything else starts the daemon.

#include "result.h"
#include "runtime/thread_factory.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace libtarnwick::platform::macos {

inline constexpr std::string_view kWritePlistsOption = "--write-plists";
inline constexpr std::string_view kServicePostfix = "_service";

// What the daemon's start-up runs on: the threads it starts and the IPC server that serves a
// channel on the calling thread until it stops (an error when it cannot be served).
struct DaemonParts
{
    qel_common::runtime::ThreadFactory* threads = &qel_common::runtime::system_thread_factory();
    std::function<qel_common::Result<void>(std::string_view postfix)> serve;
};

// Logs the user it runs as (only when info records are kept), starts the updater, then serves
// "_service" until the server stops; a server error is logged.
void run_service_daemon(const DaemonParts& parts);

// The process entry; returns the exit status. SIGPIPE is ignored in both runs.
int service_main(const std::vector<std::string>& args, const DaemonParts& parts);

} // namespace libtarnwick::platform::macos
