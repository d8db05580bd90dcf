/*
 * Finds the owner of the console path by its file status; a failed stat gives nothing instead of
 * an error.
 */
#include "console.h"

#include "system_paths.h"

#include <sys/stat.h>

namespace platform::darwin {

std::optional<std::uint32_t> console_owner_uid()
{
    const auto path = qel_common::system_paths::get(qel_common::system_paths::Entry::Console);
    struct stat st
    {};
    if (stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return st.st_uid;
}

} // namespace platform::darwin
