#pragma once

#include "runtime/thread_factory.h"

#include <cstddef>
#include <string_view>

namespace libtarnwick::updater {

inline constexpr std::string_view kUpdaterThreadName = "tarnwick-auto-update";
// Asked for explicitly: Linux would give 8 MiB, the Mac's thread default is 2 MiB.
inline constexpr std::size_t kUpdaterStackBytes = 2'097'152;

// Starts the updater thread, detached; when it cannot be created the error is logged and the
// daemon goes on without automatic updates.
void start_updater(qel_common::runtime::ThreadFactory& threads = qel_common::runtime::system_thread_factory());

} // namespace libtarnwick::updater
