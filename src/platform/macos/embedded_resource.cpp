/*
 * Finds an embedded file by linear search and returns a copy of it, or nullopt when no name
 * matches.
 */
#include "embedded_resource.h"

#include <filesystem>

namespace libtarnwick::platform::macos {

std::optional<EmbeddedFile> embedded_resource(std::string_view name)
{
    const std::filesystem::path wanted(name);
    for (const auto& file : embedded_files()) {
        if (std::filesystem::path(file.name) == wanted) {
            return file;
        }
    }
    return std::nullopt;
}

} // namespace libtarnwick::platform::macos
