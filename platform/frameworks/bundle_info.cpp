/*
 * Keeps one optional bundle identifier for the process behind a mutex and registers a hook that
 * clears it.
 */
#include "bundle_info.h"

#include "process_state.h"
#include "utf8.h"

#include <mutex>

namespace platform::frameworks {
namespace {

struct State
{
    std::mutex mutex;
    std::optional<std::string> identifier;
};

State& state()
{
    static State instance;
    return instance;
}

// Registered during static initialisation. The state is a function-local static, so it is built on
// first use whichever initialiser runs first.
const bool kResetRegistered =
    qel_common::process_state::register_reset([] { BundleInfo::set_main_bundle_identifier(std::nullopt); });

} // namespace

std::optional<std::string> BundleInfo::main_bundle_identifier()
{
    std::lock_guard lock(state().mutex);
    if (!state().identifier) {
        return std::nullopt;
    }
    return qel_common::utf8::to_lossy(*state().identifier);
}

void BundleInfo::set_main_bundle_identifier(std::optional<std::string> identifier)
{
    std::lock_guard lock(state().mutex);
    state().identifier = std::move(identifier);
}

} // namespace platform::frameworks
