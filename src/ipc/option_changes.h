#pragma once

// What a settings change sets in motion. A snapshot of the watched options is taken before the
// change; when it goes out of scope (also when the handling is abandoned mid-reply) the options
// are compared anew and each difference gets its reaction, exactly once.

#include <functional>
#include <string>
#include <vector>

namespace libtarnwick::ipc {

class OptionSnapshot
{
public:
    OptionSnapshot();
    ~OptionSnapshot();
    OptionSnapshot(OptionSnapshot&& other) noexcept;
    OptionSnapshot(const OptionSnapshot&) = delete;
    OptionSnapshot& operator=(const OptionSnapshot&) = delete;
    OptionSnapshot& operator=(OptionSnapshot&&) = delete;

    std::string stop_service;
    std::vector<std::string> rendezvous_servers;
    std::string audio_input;
    std::string voice_call_input;
    std::string allow_websocket;
    std::string disable_udp;
    std::string allow_insecure_tls_fallback;
    std::string api_server;
    std::string enable_vpn_bypass;

private:
    bool armed_ = true;
};

OptionSnapshot option_snapshot();
// Compares the snapshot with the current options and reacts: empties the TLS choices, requests
// a server restart (at most once), an audio restart, a new voice-call input device.
void apply_option_changes(const OptionSnapshot& before);

// Whether the NAT-type probe must run again after a change of options or proxy settings.
struct NatProbeGuard
{
    std::string enable_vpn_bypass;
    bool udp_allowed = false;
};

// Runs the probe check when the guard goes out of scope.
class NatProbeGuardScope
{
public:
    NatProbeGuardScope();
    ~NatProbeGuardScope();
    NatProbeGuardScope(const NatProbeGuardScope&) = delete;
    NatProbeGuardScope& operator=(const NatProbeGuardScope&) = delete;

private:
    NatProbeGuard guard_;
};

NatProbeGuard capture_nat_probe_guard();
void release_nat_probe_guard(NatProbeGuard guard);

// The connectivity probes decide from the guard whether to probe again: the per-user handler
// installs common::nat_probe_start (src/common/nat_probe.h) as the starter. `service` installs
// none, so its releases start nothing; tests install a recorder.
void set_nat_probe_starter(std::function<void(const NatProbeGuard&)> starter);

} // namespace libtarnwick::ipc
