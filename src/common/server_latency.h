#pragma once

// The rendezvous-server latency test: connects to every candidate server at once and records
// each connect time (or -1), from which the settings store makes the fastest reachable server
// the one in use; the table is emptied at the end, the choice stays.

#include <boost/asio/awaitable.hpp>

#include <string>

namespace libtarnwick::common {

// The body of the detached thread the IPC handler starts for it: test_server_latency on a
// runtime of its own.
void run_latency_test_blocking();

// Nothing with fewer than two candidates; else every probe at once, then the table emptied.
boost::asio::awaitable<void> test_server_latency();

// One server: the connect time in microseconds, or -1, recorded under the server text.
boost::asio::awaitable<void> latency_probe_task(std::string server);

} // namespace libtarnwick::common
