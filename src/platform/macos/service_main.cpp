#include "service_main.h"

#include "custom_client_config.h"
#include "lib/setup_logging.h"
#include "log.h"
#include "plist_writer.h"
#include "public_service.h"
#include "start_updater.h"
#include "user_name.h"

#include <csignal>
#include <cstdio>

namespace libtarnwick::platform::macos {
namespace {

constexpr std::string_view kTarget = "libtarnwick::platform::macos";

} // namespace

void run_service_daemon(const DaemonParts& parts)
{
    if (qel_common::log::enabled(kTarget, qel_common::log::Level::Info)) {
        qel_common::log::info(kTarget, "Username: " + ::platform::darwin::current_user_name());
    }
    updater::start_updater(*parts.threads);
    common::install_session_option_reader();
    if (auto served = parts.serve(kServicePostfix); !served) {
        qel_common::log::error(kTarget, "Failed to start ipc_service: " + served.error().text);
    }
}

int service_main(const std::vector<std::string>& args, const DaemonParts& parts)
{
    // A peer that goes away mid-write must cost an error return, never the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Arguments are compared as bytes: one that is not UTF-8 can never be the option.
    if (args.size() >= 2 && args[1] == kWritePlistsOption) {
        // The labels and file names must match what the updater computes from the configured
        // application name, so the custom configuration applies here too. Logging is not set
        // up in this run: its records are dropped.
        common::load_custom_client_config();
        if (auto written = plist_writer(); !written) {
            std::fprintf(stderr, "Failed to write plists: %s\n", written.error().text.c_str());
            return 1;
        }
        return 0;
    }
    common::load_custom_client_config();
    // Releasing the handle flushes; the logger stays installed.
    qel_common::setup_logging(false, "service");
    run_service_daemon(parts);
    return 0;
}

} // namespace libtarnwick::platform::macos
