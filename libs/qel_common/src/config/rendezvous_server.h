#pragma once

// Which rendezvous server the device talks to: the candidates, the one to use, and the latency
// table from which the fastest server is written into `rendezvous_server` of Config2.
// Lock order: config2_global before the latency table.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qel_common::config {

// Never empty: the fixed server, else "custom-rendezvous-server", else (serial above 3) the
// dotted pieces of "rendezvous-servers", else the built-in host.
std::vector<std::string> rendezvous_server_list();
// host:port; ":21116" appended to a text without any ":".
std::string rendezvous_server_choice();

void clear_server_latencies();
// Latency in microseconds; 0 or below is unreachable and never wins.
void record_server_latency(const std::string& server, std::int64_t latency);
// A copy of the latency table.
std::map<std::string, std::int64_t> server_latencies_snapshot();

// A rendezvous server set in this process; nothing in the daemon sets it.
std::string rendezvous_server_override();
void set_rendezvous_server_override(std::string server);

// The server fixed at build time (VARNO_FIXED_RENDEZVOUS_SERVER), "" when none.
std::string fixed_rendezvous_server();
// Tests stand in for other builds; the process-state reset restores the built value.
void set_fixed_rendezvous_server(std::string server);

} // namespace qel_common::config
