/*
 * Picks the rendezvous server by walking a fixed order of sources, and keeps the table of measured
 * latencies that feeds one of them. A new measurement goes into the table; when the fastest
 * reachable server differs from the stored one, its name is written to the Config2 record, where
 * the choice later finds it. The override and the fixed server live in process memory under a
 * reader-writer lock, the latencies under a separate mutex, and a process-state reset brings them
 * all back to their initial values.
 */
#include "rendezvous_server.h"

#include "config2_global.h"
#include "constants.h"
#include "fixed_rendezvous_server.h"
#include "log.h"
#include "option_scopes.h"
#include "process_state.h"

#include <mutex>
#include <shared_mutex>

namespace qel_common::config {
namespace {

constexpr std::string_view kTarget = "qel_common::config";

struct State
{
    std::mutex latency_mutex;
    // Ordered by server text: the first of equal latencies in this order wins.
    std::map<std::string, std::int64_t> latencies;
    // Guards the two strings below. The getters copy them out under a shared lock, so no reference
    // outlives it.
    std::shared_mutex slots_lock;
    std::string override_server;
    std::string fixed_server{kBuiltFixedRendezvousServer};
};

State& state()
{
    // Built on first use, so other static initializers may call this whatever their order.
    static State instance;
    return instance;
}

// The constant exists for its initializer, which registers the reset. The two locks are taken one
// after the other, never nested.
const bool kResetRegistered = process_state::register_reset([] {
    auto& s = state();
    {
        std::lock_guard lock(s.latency_mutex);
        s.latencies.clear();
    }
    std::unique_lock lock(s.slots_lock);
    s.override_server.clear();
    s.fixed_server = std::string(kBuiltFixedRendezvousServer);
});

std::int32_t stored_serial()
{
    auto& global = config2_global();
    std::shared_lock lock(global.lock);
    return global.record.serial;
}

// Takes latency_mutex itself, which is not recursive, so a caller must not hold it.
std::string latency_table_text()
{
    std::lock_guard lock(state().latency_mutex);
    std::string text = "{";
    for (const auto& [server, latency] : state().latencies) {
        text += (text.size() > 1 ? ", \"" : "\"") + server + "\": " + std::to_string(latency);
    }
    return text + "}";
}

} // namespace

std::vector<std::string> rendezvous_server_list()
{
    if (auto fixed = fixed_rendezvous_server(); !fixed.empty()) {
        return {std::move(fixed)};
    }
    if (auto custom = get_option("custom-rendezvous-server"); !custom.empty()) {
        return {std::move(custom)};
    }
    if (stored_serial() > 3) {
        const auto servers = get_option("rendezvous-servers");
        std::vector<std::string> list;
        std::size_t start = 0;
        for (;;) {
            const auto comma = servers.find(',', start);
            // For "a.example.net,nodot" the first comma is at 13: the piece is 13 characters long
            // and the next starts at 14. Pieces are not trimmed, so blanks stay in them.
            auto piece = servers.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (piece.find('.') != std::string::npos) {
                list.push_back(std::move(piece));
            }
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
        // Without a dotted piece the built-in host below is used, which keeps the result
        // non-empty.
        if (!list.empty()) {
            return list;
        }
    }
    return {std::string(DEFAULT_RENDEZVOUS_HOST)};
}

std::string rendezvous_server_choice()
{
    auto server = fixed_rendezvous_server();
    if (server.empty()) {
        server = get_option("custom-rendezvous-server");
    }
    // The override and then the stored fastest server rank below the custom option but above
    // "rendezvous-servers".
    if (server.empty()) {
        server = rendezvous_server_override();
    }
    if (server.empty()) {
        server = config2_get().rendezvous_server;
    }
    if (server.empty()) {
        server = rendezvous_server_list().front();
    }
    // Any ":" is a port or an IPv6 address: left as it is.
    if (server.find(':') == std::string::npos) {
        server += ":" + std::to_string(RENDEZVOUS_PORT);
    }
    return server;
}

void clear_server_latencies()
{
    std::lock_guard lock(state().latency_mutex);
    state().latencies.clear();
}

void record_server_latency(const std::string& server, std::int64_t latency)
{
    auto& s = state();
    {
        std::lock_guard lock(s.latency_mutex);
        // Only the latest measurement of a server counts: one that turns unreachable loses its
        // earlier good value.
        s.latencies.insert_or_assign(server, latency);
    }
    std::optional<std::pair<std::string, std::int64_t>> fastest;
    {
        std::lock_guard lock(s.latency_mutex);
        for (const auto& [name, value] : s.latencies) {
            if (value > 0 && (!fastest || value < fastest->second)) {
                fastest.emplace(name, value);
            }
        }
    }
    // With no reachable server the stored choice stays as it was.
    if (!fastest) {
        return;
    }
    // The latency mutex is released by now: latency_table_text locks it again below, and Config2
    // has to be locked first.
    auto& global = config2_global();
    std::unique_lock lock(global.lock);
    // An unchanged winner costs neither a log line nor a write of the file.
    if (global.record.rendezvous_server == fastest->first) {
        return;
    }
    log::debug(kTarget, "Update rendezvous_server in config to " + fastest->first);
    log::debug(kTarget, latency_table_text());
    global.record.rendezvous_server = fastest->first;
    config2_store(global.record);
}

std::map<std::string, std::int64_t> server_latencies_snapshot()
{
    std::lock_guard lock(state().latency_mutex);
    return state().latencies;
}

std::string rendezvous_server_override()
{
    std::shared_lock lock(state().slots_lock);
    return state().override_server;
}

void set_rendezvous_server_override(std::string server)
{
    std::unique_lock lock(state().slots_lock);
    state().override_server = std::move(server);
}

std::string fixed_rendezvous_server()
{
    std::shared_lock lock(state().slots_lock);
    return state().fixed_server;
}

void set_fixed_rendezvous_server(std::string server)
{
    std::unique_lock lock(state().slots_lock);
    state().fixed_server = std::move(server);
}

} // namespace qel_common::config
