#pragma once

// Requests to restart the rendezvous service after a settings change. The per-user process
// reads the flags; the daemon only raises them.

namespace libtarnwick::rendezvous_mediator {

// Raises both restart flags and logs "server restart".
void request_server_restart();
// The two flags, in the order they are raised.
bool server_restart_requested();
bool server_restart_confirm_requested();

} // namespace libtarnwick::rendezvous_mediator
