#pragma once

#include "result.h"

#include <filesystem>
#include <string_view>

namespace libtarnwick::platform::macos {

// Replaces `destination` whole with `bytes` (mode 0644 whatever the umask): the file is either
// the old one or the complete new one. The bytes go to "<destination>.tmp.<pid>", created
// exclusively and never through a link, synced, then renamed over the destination; the folder
// is synced too. On any failure the temporary name is removed, also a leftover that blocked it.
qel_common::Result<void> write_file_atomic(const std::filesystem::path& destination, std::string_view bytes);

} // namespace libtarnwick::platform::macos
