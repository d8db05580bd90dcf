#pragma once

// The facts about the machine's remote sessions that the IPC handler answers from, and the few
// it records. The session services of the per-user process fill them; in the daemon nothing
// does, so every query answers its empty value there. Each list or map has a mutex of its own,
// held for one operation; numbers and flags are atomics.

#include "uuid_text.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace libtarnwick::server::connection {

struct AuthorizedConnection
{
    std::string peer_id;
    bool without_video = false;
};

struct ControlPermission
{
    // 0 not set; 1 and 2 as remote_modify_state reads them.
    std::uint8_t remote_modify = 0;
};

// What the session services record (and tests set up).
void add_active_connection(std::int32_t id);
void add_authorized_connection(AuthorizedConnection record);
void add_control_permission(ControlPermission record);
// A grant the peer side made, keyed by its key text, at the current monotonic time.
void record_switch_sides_grant(const std::string& key, const Uuid& uuid);

bool has_no_active_conns();
std::uint64_t video_conn_count();
std::vector<std::string> controlling_peer_ids();
// false when any record has state 1; else true when any has 2; else none.
std::optional<bool> remote_modify_state();
void set_controlling_session_count(std::uint64_t count);
std::uint64_t controlling_session_count();

// The peer's entry becomes (now, uuid), replacing an earlier one.
void record_switch_sides_request(const std::string& peer_id, const Uuid& uuid);
std::optional<Uuid> switch_sides_request(const std::string& peer_id);
// Prunes grants 10 s old or older, then: the key's grant exists, carries the uuid and is unused.
// With consume, a true answer marks it used (it stays until it ages out).
bool check_switch_sides_grant(const Uuid& uuid, const std::string& key, bool consume);

void set_deployed_flag(bool deployed);
bool deployed_flag();
void set_api_sync_flag(bool synced);
bool api_sync_flag();
// The largest latency of the rendezvous servers, 0 when none is known.
std::int64_t online_state();
// False only for the stock name "Tarnwick" (exact bytes).
bool is_custom_app_name();

// The process's role from its arguments (after the program path), computed once.
bool is_server_process();
bool is_main_process();
bool is_server_role(const std::vector<std::string>& args);
bool is_main_role(const std::vector<std::string>& args);
// Tests: arguments to take the role from in place of the process's own; none restores them.
void set_role_arguments(std::optional<std::vector<std::string>> args);

} // namespace libtarnwick::server::connection
