/*
 * Hands the scheduler function to a detached thread with a fixed name and stack size; a failed
 * start is logged and not passed on.
 */
#include "start_updater.h"

#include "log.h"
#include "updater_scheduler.h"

namespace libtarnwick::updater {

void start_updater(qel_common::runtime::ThreadFactory& threads)
{
    auto started = threads.spawn_detached(std::string(kUpdaterThreadName), kUpdaterStackBytes, updater_scheduler);
    if (!started) {
        qel_common::log::error("libtarnwick::updater",
                               "[root-update] Failed to start scheduler thread: " + started.error().text);
    }
}

} // namespace libtarnwick::updater
