#pragma once

// The files compiled into the daemon: the two launchd property-list templates and the three
// administrator scripts, generated at build time from resources/ with the organisation prefixes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace libtarnwick::platform::macos {

struct EmbeddedFile
{
    std::string name;
    std::string bytes;
};

// The five embedded files, in a fixed order.
const std::vector<EmbeddedFile>& embedded_files();

// The file of that name, names compared as paths, component by component. The scripts hold the
// placeholder product words: hand them out only through branded_resource.
std::optional<EmbeddedFile> embedded_resource(std::string_view name);

} // namespace libtarnwick::platform::macos
