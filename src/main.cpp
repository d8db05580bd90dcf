// `service`: the root launch daemon, and its property-list run.

#include "ipc_server.h"
#include "ipc_server_blocking.h"
#include "service_main.h"
#include "system_paths.h"

#include <string>
#include <vector>

// The root is set from the environment before service_main runs.
int main(int argc, char** argv)
{
    namespace macos = libtarnwick::platform::macos;
    qel_common::system_paths::set_root_from_environment();
    macos::DaemonParts parts;
    // Serving is passed as a callback, so nothing starts here; service_main's return value becomes
    // the exit status.
    parts.serve = [](std::string_view postfix) {
        return macos::run_ipc_server_blocking(postfix, libtarnwick::ipc::ipc_server_loop);
    };
    return macos::service_main(std::vector<std::string>(argv, argv + argc), parts);
}
