#include "config/config.h"
#include "fingerprint.h"
#include "hardware_facts.h"
#include "platform_services.h"
#include "process_state.h"
#include "system_paths.h"

#include <map>
#include <mutex>
#include <optional>

namespace qel_common::fingerprint {
namespace {

struct State
{
    // Held while gathering, so callers that arrive meanwhile wait for the one gathering.
    std::mutex facts_mutex;
    std::optional<HardwareFacts> facts;
    // Its own lock: several threads may ask at once.
    std::mutex cache_mutex;
    std::optional<std::map<std::string, std::vector<std::uint8_t>>> cache;
};

State& state()
{
    static State instance;
    return instance;
}

const bool kResetRegistered = process_state::register_reset([] {
    auto& s = state();
    std::scoped_lock lock(s.facts_mutex, s.cache_mutex);
    s.facts.reset();
    s.cache.reset();
});

// Held under facts_mutex, which is taken before cache_mutex whenever both are held.
HardwareFacts facts_locked()
{
    auto& s = state();
    if (!s.facts) {
        const auto services = platform_services();
        const MacSources sources{platform::darwin::command_runner(), system_paths::get(system_paths::Entry::Route),
                                 system_paths::get(system_paths::Entry::Networksetup), platform::darwin::RunLimits{},
                                 [&services] { return services->link_entries(); }};
        s.facts = gather_hardware_facts(platform::darwin::system_info(), sources, config::get_id());
        std::lock_guard cache_lock(s.cache_mutex);
        s.cache.emplace();
    }
    return *s.facts;
}

std::string cache_key(const std::vector<std::string>& names)
{
    std::string key;
    for (const auto& name : names) {
        key += name;
    }
    return key;
}

} // namespace

void hardware_facts()
{
    std::lock_guard lock(state().facts_mutex);
    facts_locked();
}

std::optional<std::map<std::string, std::vector<std::uint8_t>>> fingerprint_cache_snapshot()
{
    std::lock_guard lock(state().cache_mutex);
    return state().cache;
}

std::vector<std::uint8_t> device_fingerprint(const std::vector<std::string>& names)
{
    HardwareFacts facts;
    {
        std::lock_guard lock(state().facts_mutex);
        facts = facts_locked();
    }
    return fingerprint_of_text(fact_text(facts, names), configured_fingerprint_key());
}

std::vector<std::uint8_t> cached_device_fingerprint(const std::vector<std::string>& names)
{
    auto& s = state();
    const auto key = cache_key(names);
    bool cache_exists = false;
    {
        std::lock_guard lock(s.cache_mutex);
        if (s.cache) {
            cache_exists = true;
            if (auto it = s.cache->find(key); it != s.cache->end()) {
                return it->second;
            }
        }
    }
    auto bytes = device_fingerprint(names);
    if (cache_exists) {
        std::lock_guard lock(s.cache_mutex);
        s.cache->insert_or_assign(key, bytes);
    }
    return bytes;
}

} // namespace qel_common::fingerprint
