#pragma once

// The temporary files a settings store writes through ("<pid>_<tid>_<stamp>", beside the settings
// file), and the removal of those that a store killed part-way left behind.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qel_common::config {

// The name of the calling thread's next temporary: pid, thread id and the time in nanoseconds;
// the attempt number stands in for the time when the clock reads before the epoch. A retry never
// reuses a number, even when the clock has not moved.
std::string settings_temporary_name(std::int64_t& last_stamp, int attempt);

// The pid in a name of that form (decimal numbers as the store writes them); nothing for any
// other name.
std::optional<pid_t> settings_temporary_pid(std::string_view name);

// On the first call for `folder` in this process: removes every regular file there, owned by our
// uid, whose name is a temporary's and whose process is gone. A link, a folder or any other kind
// of entry, another owner's file and a live process's temporary stay. Each removal is logged, a
// failed one too; nothing is returned.
void remove_leftover_temporaries_once(const std::filesystem::path& folder);

} // namespace qel_common::config
