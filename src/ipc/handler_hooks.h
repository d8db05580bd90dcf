#pragma once

// What the IPC handler starts in modules that link this one (and so cannot be linked from
// here): each owner installs its function at start-up. An unset hook does nothing and reads "".

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace libtarnwick::ipc {

// The effective local option of a session (get_local_option_gated).
void set_local_option_for_session(std::function<std::string(std::string_view)> reader);
std::string local_option_for_session(std::string_view key);

// Registers a switch grant for the verifier text; the handler spawns it and never waits.
void set_switch_grant_registrar(std::function<boost::asio::awaitable<void>(std::string)> registrar);
std::function<boost::asio::awaitable<void>(std::string)> switch_grant_registrar();

// The blocking rendezvous-server latency test, run on a detached thread of its own.
void set_latency_test_runner(std::function<void()> runner);
std::function<void()> latency_test_runner();

} // namespace libtarnwick::ipc
