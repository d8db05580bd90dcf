/*
 * Keeps one listener per event kind in a map behind a shared mutex. Pushing looks the listener up
 * under a shared lock; registering and the process-state reset take the exclusive one.
 */
#include "global_events.h"

#include "process_state.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace libtarnwick::common {
namespace {

std::shared_mutex g_lock;
std::map<std::string, GlobalEventListener, std::less<>> g_listeners;

const bool g_reset_registered = qel_common::process_state::register_reset([] {
    std::unique_lock lock(g_lock);
    g_listeners.clear();
});

} // namespace

bool push_global_event(std::string_view kind, std::string event)
{
    GlobalEventListener listener;
    {
        std::shared_lock lock(g_lock);
        const auto it = g_listeners.find(kind);
        if (it == g_listeners.end()) {
            return false;
        }
        // Copied so that the call below runs unlocked: a listener may then call
        // set_global_event_listener without deadlocking.
        listener = it->second;
    }
    listener(event);
    return true;
}

void set_global_event_listener(std::string kind, GlobalEventListener listener)
{
    std::unique_lock lock(g_lock);
    if (listener) {
        g_listeners.insert_or_assign(std::move(kind), std::move(listener));
    } else {
        g_listeners.erase(kind);
    }
}

} // namespace libtarnwick::common
