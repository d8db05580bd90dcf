// `service`: the root launch daemon, and its property-list run.

#include "service_main.h"
#include "system_paths.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    namespace macos = libtarnwick::platform::macos;
    qel_common::system_paths::set_root_from_environment();
    macos::DaemonParts parts;
    // The "_service" server joins here with the IPC channels; until then the daemon logs that
    // it cannot serve and ends.
    parts.serve = [](std::string_view) -> qel_common::Result<void> {
        return qel_common::make_error(qel_common::ErrorKind::Other, "the IPC server is not part of this build yet");
    };
    return macos::service_main(std::vector<std::string>(argv, argv + argc), parts);
}
