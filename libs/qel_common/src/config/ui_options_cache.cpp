#include "ui_options_cache.h"

#include "option_scopes.h"
#include "process_state.h"

#include <map>
#include <mutex>
#include <optional>

namespace qel_common::config {

namespace {

std::mutex cache_mutex;
std::optional<std::map<std::string, std::string, std::less<>>> cache;

const bool kResetRegistered = process_state::register_reset([] {
    std::lock_guard lock{cache_mutex};
    cache.reset();
});

} // namespace

std::string ui_cached_option(std::string_view key)
{
    std::lock_guard lock{cache_mutex};
    if (!cache) {
        const auto options = get_options();
        cache.emplace(options.begin(), options.end());
    }
    auto it = cache->find(key);
    return it == cache->end() ? std::string{} : it->second;
}

} // namespace qel_common::config
