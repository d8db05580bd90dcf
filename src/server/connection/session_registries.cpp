/*
 * Keeps process-wide facts about remote sessions and answers queries from them. Lists and maps sit
 * beside a mutex that each function locks for its own access, while the session count and the
 * deployed flag are atomics, so an answer drawn from two of them is not one snapshot. Switch-sides
 * grants also carry a monotonic time stamp and a used mark: checking a grant first drops the aged
 * ones, then matches key and uuid. The process role is worked out from the first argument, which a
 * test can override.
 */
#include "session_registries.h"

#include "clock.h"
#include "config/app_names.h"
#include "config/rendezvous_server.h"
#include "process_state.h"
#include "process_table.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace libtarnwick::server::connection {

namespace {

constexpr auto kGrantLifetime = std::chrono::seconds{10};

struct Grant
{
    std::chrono::steady_clock::time_point created;
    Uuid uuid;
    // A consumed grant is marked, not erased, so its entry still answers false until it ages out
    // or is recorded anew.
    bool used = false;
};

struct Request
{
    std::chrono::steady_clock::time_point created;
    Uuid uuid;
};

// Pairs a value with its mutex but does not lock by itself: code touching value must hold mutex
// first.
template <class T>
struct Guarded
{
    std::mutex mutex;
    T value;
};

Guarded<std::vector<std::int32_t>> active_connection_ids;
Guarded<std::vector<AuthorizedConnection>> authorized_connections;
Guarded<std::vector<ControlPermission>> control_permissions;
Guarded<std::unordered_map<std::string, Request>> switch_sides_requests;
Guarded<std::unordered_map<std::string, Grant>> switch_sides_grants;
// Static storage is zeroed before start-up, so this flag begins false although Guarded gives its
// value no initialiser.
Guarded<bool> api_sync;
std::atomic<std::uint64_t> session_count{0};
std::atomic<bool> deployed{false};

template <class T>
void clear(Guarded<T>& guarded)
{
    std::lock_guard lock{guarded.mutex};
    guarded.value = {};
}

const bool kResetRegistered = qel_common::process_state::register_reset([] {
    clear(active_connection_ids);
    clear(authorized_connections);
    clear(control_permissions);
    clear(switch_sides_requests);
    clear(switch_sides_grants);
    clear(api_sync);
    session_count.store(0);
    deployed.store(false);
});

// Time comes from the replaceable clock, so a test can age grants without sleeping.
std::chrono::steady_clock::time_point now()
{
    return qel_common::clock()->steady_now();
}

// Drops the program path so that index 0 is the first real argument, which the role checks look
// at. The empty check is needed because erasing begin() of an empty vector is undefined.
std::vector<std::string> own_arguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    auto args = platform::darwin::parse_cmdline(bytes);
    if (!args.empty()) {
        args.erase(args.begin());
    }
    return args;
}

std::mutex role_mutex;
std::optional<std::vector<std::string>> role_override;

std::vector<std::string> process_arguments()
{
    // Initialised once, on the first call, and before role_mutex is taken. The result is returned
    // by value because the override may be replaced as soon as the lock is gone.
    static const std::vector<std::string> own = own_arguments();
    std::lock_guard lock{role_mutex};
    return role_override ? *role_override : own;
}

} // namespace

void add_active_connection(std::int32_t id)
{
    std::lock_guard lock{active_connection_ids.mutex};
    active_connection_ids.value.push_back(id);
}

void add_authorized_connection(AuthorizedConnection record)
{
    std::lock_guard lock{authorized_connections.mutex};
    authorized_connections.value.push_back(std::move(record));
}

void add_control_permission(ControlPermission record)
{
    std::lock_guard lock{control_permissions.mutex};
    control_permissions.value.push_back(record);
}

// Assigning the whole entry restarts the lifetime and clears the used mark, so a key whose grant
// was consumed can be granted again.
void record_switch_sides_grant(const std::string& key, const Uuid& uuid)
{
    std::lock_guard lock{switch_sides_grants.mutex};
    switch_sides_grants.value[key] = {now(), uuid, false};
}

bool has_no_active_conns()
{
    std::vector<std::int32_t> ids;
    {
        // The list is copied and the lock dropped before the session count is read; either source
        // alone is enough to make the answer false.
        std::lock_guard lock{active_connection_ids.mutex};
        ids = active_connection_ids.value;
    }
    return ids.empty() && session_count.load() == 0;
}

std::uint64_t video_conn_count()
{
    std::lock_guard lock{authorized_connections.mutex};
    const auto& records = authorized_connections.value;
    return static_cast<std::uint64_t>(
        std::count_if(records.begin(), records.end(), [](const auto& r) { return !r.without_video; }));
}

std::vector<std::string> controlling_peer_ids()
{
    std::lock_guard lock{authorized_connections.mutex};
    std::vector<std::string> ids;
    for (const auto& record : authorized_connections.value) {
        if (!record.without_video) {
            ids.push_back(record.peer_id);
        }
    }
    return ids;
}

std::optional<bool> remote_modify_state()
{
    std::lock_guard lock{control_permissions.mutex};
    const auto& records = control_permissions.value;
    // The whole list is searched for 1 before 2 is considered, so {2, 1} and {1, 2} both give
    // false; {0, 2} gives true.
    if (std::any_of(records.begin(), records.end(), [](const auto& r) { return r.remote_modify == 1; })) {
        return false;
    }
    if (std::any_of(records.begin(), records.end(), [](const auto& r) { return r.remote_modify == 2; })) {
        return true;
    }
    return std::nullopt;
}

void set_controlling_session_count(std::uint64_t count)
{
    session_count.store(count);
}

std::uint64_t controlling_session_count()
{
    return session_count.load();
}

void record_switch_sides_request(const std::string& peer_id, const Uuid& uuid)
{
    std::lock_guard lock{switch_sides_requests.mutex};
    switch_sides_requests.value[peer_id] = {now(), uuid};
}

// The lookup neither removes the entry nor checks its age, so repeated calls return the same uuid
// until another request replaces it.
std::optional<Uuid> switch_sides_request(const std::string& peer_id)
{
    std::lock_guard lock{switch_sides_requests.mutex};
    auto it = switch_sides_requests.value.find(peer_id);
    if (it == switch_sides_requests.value.end()) {
        return std::nullopt;
    }
    return it->second.uuid;
}

bool check_switch_sides_grant(const Uuid& uuid, const std::string& key, bool consume)
{
    std::lock_guard lock{switch_sides_grants.mutex};
    const auto at = now();
    // A grant stamped after now (a clock step) is kept: its age cannot be computed.
    std::erase_if(switch_sides_grants.value, [&](const auto& entry) {
        // The limit is inclusive: a grant 9.9 s old stays, one exactly 10 s old goes. The first
        // test keeps a later stamp from giving a negative age.
        return entry.second.created <= at && at - entry.second.created >= kGrantLifetime;
    });
    auto it = switch_sides_grants.value.find(key);
    const bool granted = it != switch_sides_grants.value.end() && it->second.uuid == uuid && !it->second.used;
    // Checking and marking happen under one lock, so two consuming calls cannot both succeed. A
    // wrong uuid leaves the grant usable.
    if (granted && consume) {
        it->second.used = true;
    }
    return granted;
}

void set_role_arguments(std::optional<std::vector<std::string>> args)
{
    std::lock_guard lock{role_mutex};
    role_override = std::move(args);
}

void set_deployed_flag(bool value)
{
    deployed.store(value);
}

bool deployed_flag()
{
    return deployed.load();
}

void set_api_sync_flag(bool synced)
{
    std::lock_guard lock{api_sync.mutex};
    api_sync.value = synced;
}

bool api_sync_flag()
{
    std::lock_guard lock{api_sync.mutex};
    return api_sync.value;
}

std::int64_t online_state()
{
    const auto latencies = qel_common::config::server_latencies_snapshot();
    // Without this return, max_element would yield end() and the dereference below would be
    // undefined.
    if (latencies.empty()) {
        return 0;
    }
    return std::max_element(latencies.begin(), latencies.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->second;
}

bool is_custom_app_name()
{
    return qel_common::config::app_name() != "Tarnwick";
}

bool is_server_role(const std::vector<std::string>& args)
{
    return !args.empty() && args[0] == "--server";
}

// An argument shorter than two characters cannot be an option: "-" is a main role, as is "serve",
// whereas "--" and "--cm" are not.
bool is_main_role(const std::vector<std::string>& args)
{
    return args.empty() || args[0].size() < 2 || !args[0].starts_with("--");
}

bool is_server_process()
{
    return is_server_role(process_arguments());
}

bool is_main_process()
{
    return is_main_role(process_arguments());
}

} // namespace libtarnwick::server::connection
