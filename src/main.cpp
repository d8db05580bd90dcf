// Until the daemon's entry point lands, `service` prints the device's identity and paths.

#include "log.h"

#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstdio>

int main()
{
    qel_common::log::add_sink(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    std::printf("service: identity store not built yet\n");
    return 0;
}
