/*
 * Keeps a mutex-guarded list of reset callbacks that modules add to and reset_all() runs.
 */
#include "process_state.h"

#include <mutex>
#include <vector>

namespace qel_common::process_state {
namespace {

struct Hooks
{
    std::mutex mutex;
    std::vector<std::function<void()>> hooks;
};

Hooks& hooks()
{
    static Hooks instance;
    return instance;
}

} // namespace

bool register_reset(std::function<void()> reset)
{
    std::lock_guard lock(hooks().mutex);
    hooks().hooks.push_back(std::move(reset));
    return true;
}

void reset_all()
{
    // Hooks run from a copy with the mutex released, so one may call register_reset without
    // deadlocking; what it adds waits for the next reset_all().
    std::vector<std::function<void()>> copy;
    {
        std::lock_guard lock(hooks().mutex);
        copy = hooks().hooks;
    }
    for (auto& hook : copy) {
        hook();
    }
}

} // namespace qel_common::process_state
