/*
 * Counts requests to terminate and ends the process, or hands the status to an installed
 * replacement.
 */
#include "app_control.h"

#include "log.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace platform::frameworks::app_control {

namespace {

std::atomic<int> terminates{0};
std::mutex exit_mutex;
std::function<void(int)> exit_replacement;

} // namespace

void terminate()
{
    terminates.fetch_add(1);
}

int terminate_requests()
{
    return terminates.load();
}

void exit_process(int status)
{
    qel_common::log::flush();
    // The replacement is copied so that it runs without exit_mutex held and may itself call
    // set_process_exit. An empty function falls through to std::exit.
    std::function<void(int)> replacement;
    {
        std::lock_guard lock{exit_mutex};
        replacement = exit_replacement;
    }
    if (replacement) {
        replacement(status);
        return;
    }
    std::exit(status);
}

void set_process_exit(std::function<void(int)> replacement)
{
    std::lock_guard lock{exit_mutex};
    exit_replacement = std::move(replacement);
}

} // namespace platform::frameworks::app_control
