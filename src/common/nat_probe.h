#pragma once

// The NAT-type probe: two TCP connections to the rendezvous server, the second from the first
// one's local address and port to the port one below; the server reports the source port it saw
// each time, and equal ports mean the mapping is kept (ASYMMETRIC), different ones SYMMETRIC.
// Started, together with the public IPv6 probe, when a settings change flipped the TCP-only
// state or changed "enable-vpn-bypass". Log target "libtarnwick::common".

#include "option_changes.h"
#include "result.h"
#include "runtime/thread_factory.h"

#include <boost/asio/awaitable.hpp>

namespace libtarnwick::common {

// The starter of ipc::set_nat_probe_starter: starts both probe threads when the change that the
// guard saw the start of needs them; returns at once. The error is "failed to spawn thread".
qel_common::Result<void> nat_probe_start(const ipc::NatProbeGuard& guard);

// The public IPv6 probe's thread, then the NAT probe's: detached, unnamed, 2 MiB of stack. The
// second is not started when the first cannot be.
qel_common::Result<void> spawn_probe_threads();

// Runs until the probe has settled: fetches the proxy settings and "allow-websocket" from the
// user's main channel, stores SYMMETRIC for a TCP-only device, else probes with pauses of 1, 3,
// 7, ... 255, then 300 s until a probe succeeds or a NAT type is stored. Of two bodies at once,
// the second ends at once.
void nat_probe_thread_body();

// Asks the user's main IPC channel for its proxy settings and "allow-websocket" and stores them;
// any failure leaves the local settings as they were.
boost::asio::awaitable<void> ipc_request_option_async();

// One probe: true when both legs were answered with a port and the type was stored, false when
// a port is missing (nothing stored), or the error of a connect or a send.
boost::asio::awaitable<qel_common::Result<bool>> nat_probe_once();

// Whether a NAT probe thread is at work.
bool nat_probe_running();

// The probe threads come from here; nullptr restores the system's (also the process-state
// reset does).
void set_probe_thread_factory(qel_common::runtime::ThreadFactory* factory);

} // namespace libtarnwick::common
