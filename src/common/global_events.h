#pragma once

// Events for windows of the user interface, by window kind. Nothing in `service` opens such a
// stream, so events pushed here are dropped; tests register a listener.

#include <functional>
#include <string>
#include <string_view>

namespace libtarnwick::common {

using GlobalEventListener = std::function<void(const std::string& event)>;

// True when a listener for `kind` took the event.
bool push_global_event(std::string_view kind, std::string event);
// nullptr removes the listener; the process-state reset removes all.
void set_global_event_listener(std::string kind, GlobalEventListener listener);

} // namespace libtarnwick::common
