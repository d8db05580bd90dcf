#pragma once

// Process-wide state (settings records, caches, option maps, once-guards) registers a reset
// hook here, so each test starts from a fresh process state.

#include <functional>

namespace qel_common::process_state {

// Returns true so that it can initialise a namespace-scope constant in the module that owns
// the state; keep that constant in the same file as the state so the linker keeps both.
bool register_reset(std::function<void()> reset);

// Runs every hook in registration order.
void reset_all();

} // namespace qel_common::process_state
