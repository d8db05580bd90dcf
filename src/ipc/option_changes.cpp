/*
 * Turns differences between the options before and after a change into restarts, a cleared TLS
 * table and a new voice-call device. A snapshot holds the old values and its destructor does the
 * comparison, so it must be built before the change and destroyed after it. The NAT probe takes a
 * separate path: a scope object captures its guard on construction and, on destruction, hands it
 * to the installed starter. That starter is the one piece of shared state defined here, and a
 * mutex guards it.
 */
#include "option_changes.h"

#include "audio_restart.h"
#include "config/option_scopes.h"
#include "config/rendezvous_server.h"
#include "process_state.h"
#include "server_restart.h"
#include "tls/tls_choice.h"

#include <mutex>
#include <utility>

namespace libtarnwick::ipc {
namespace {

using qel_common::config::get_option;

// `mutex` guards `start`; an empty `start` means that a released guard starts nothing.
struct Starter
{
    std::mutex mutex;
    std::function<void(const NatProbeGuard&)> start;
};

// Built on first use, so it is ready even when called during static initialisation.
Starter& starter()
{
    static Starter instance;
    return instance;
}

// The variable exists so that the registration runs during static initialisation. The reset
// removes the starter, which may hold references to objects of whoever installed it.
const bool kResetRegistered = qel_common::process_state::register_reset([] { set_nat_probe_starter(nullptr); });

bool restart_needed(const OptionSnapshot& before)
{
    // The server lists are compared as vectors, so a change of order alone counts: a, b against b,
    // a needs a restart.
    if (get_option("stop-service") != before.stop_service ||
        qel_common::config::rendezvous_server_list() != before.rendezvous_servers) {
        return true;
    }
    const std::pair<const char*, const std::string*> watched[] = {
        {"allow-websocket", &before.allow_websocket},
        {"disable-udp", &before.disable_udp},
        {"api-server", &before.api_server},
        {"enable-vpn-bypass", &before.enable_vpn_bypass},
    };
    for (const auto& [key, value] : watched) {
        if (get_option(key) != *value) {
            return true;
        }
    }
    return false;
}

} // namespace

OptionSnapshot::OptionSnapshot()
    : stop_service(get_option("stop-service"))
    , rendezvous_servers(qel_common::config::rendezvous_server_list())
    , audio_input(get_option("audio-input"))
    , voice_call_input(get_option("voice-call-input"))
    , allow_websocket(get_option("allow-websocket"))
    , disable_udp(get_option("disable-udp"))
    , allow_insecure_tls_fallback(get_option("allow-insecure-tls-fallback"))
    , api_server(get_option("api-server"))
    , enable_vpn_bypass(get_option("enable-vpn-bypass"))
{}

// The source is disarmed, so one reaction is left for the pair. Its strings have been moved out
// and would otherwise be compared as if they were the old options.
OptionSnapshot::OptionSnapshot(OptionSnapshot&& other) noexcept
    : stop_service(std::move(other.stop_service))
    , rendezvous_servers(std::move(other.rendezvous_servers))
    , audio_input(std::move(other.audio_input))
    , voice_call_input(std::move(other.voice_call_input))
    , allow_websocket(std::move(other.allow_websocket))
    , disable_udp(std::move(other.disable_udp))
    , allow_insecure_tls_fallback(std::move(other.allow_insecure_tls_fallback))
    , api_server(std::move(other.api_server))
    , enable_vpn_bypass(std::move(other.enable_vpn_bypass))
    , armed_(std::exchange(other.armed_, false))
{}

OptionSnapshot::~OptionSnapshot()
{
    if (armed_) {
        apply_option_changes(*this);
    }
}

OptionSnapshot option_snapshot()
{
    return OptionSnapshot{};
}

void apply_option_changes(const OptionSnapshot& before)
{
    // A changed TLS fallback permission empties the choices and needs a restart; any other
    // watched difference needs only the restart.
    bool restart = false;
    // Tested first because the TLS choices must be emptied even when other watched options changed
    // too. Both branches only set the flag, so several differences still make one request.
    if (get_option("allow-insecure-tls-fallback") != before.allow_insecure_tls_fallback) {
        qel_common::tls::clear_tls_choices();
        restart = true;
    } else {
        restart = restart_needed(before);
    }
    if (restart) {
        rendezvous_mediator::request_server_restart();
    }
    // The audio options are checked apart from the restart, so one change can set off both.
    if (get_option("audio-input") != before.audio_input) {
        server::audio_service::request_audio_restart();
    }
    if (get_option("voice-call-input") != before.voice_call_input) {
        server::audio_service::set_voice_call_input_device(get_option("voice-call-input"));
    }
}

NatProbeGuard capture_nat_probe_guard()
{
    NatProbeGuard guard;
    guard.enable_vpn_bypass = get_option("enable-vpn-bypass");
    // UDP counts as allowed without proxy settings and with `allow-websocket` at anything but "Y",
    // an unset option included.
    guard.udp_allowed = !qel_common::config::socks_settings() && get_option("allow-websocket") != "Y";
    return guard;
}

void release_nat_probe_guard(NatProbeGuard guard)
{
    std::function<void(const NatProbeGuard&)> start;
    {
        std::lock_guard lock(starter().mutex);
        // The starter is copied under the lock and called after it is released. A starter that
        // installs another one would otherwise lock the same mutex twice, and the copy stays valid
        // if it is replaced meanwhile.
        start = starter().start;
    }
    if (start) {
        start(guard);
    }
}

void set_nat_probe_starter(std::function<void(const NatProbeGuard&)> start)
{
    std::lock_guard lock(starter().mutex);
    starter().start = std::move(start);
}

// The guard is filled here, so the scope has to open before the options change.
NatProbeGuardScope::NatProbeGuardScope()
    : guard_(capture_nat_probe_guard())
{}

NatProbeGuardScope::~NatProbeGuardScope()
{
    release_nat_probe_guard(std::move(guard_));
}

} // namespace libtarnwick::ipc
