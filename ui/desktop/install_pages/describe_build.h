#pragma once

// The one-line description of a build on the update-installed page, and the reader of the
// installed copy's build answer.

#include <optional>
#include <string>
#include <string_view>

namespace ui {

// "1.6.0 · 07.03.2025, 23:05": the leading digits-and-dots run of the version (the whole text
// when it does not begin with a digit), then the build date in local time. The date is read as
// "yyyy-MM-dd", or as "yyyy-MM-dd HH:mm" (seconds and the rest dropped) with a trailing "UTC"
// meaning UTC; any other date gives the version part alone.
std::string describeBuild(std::string_view version, std::string_view buildDate);

struct InstalledBuild
{
    std::string version;
    std::string buildDate;
};

// The object's "version" and "build_date" ("" when absent); none for a text that is no JSON
// object or holds either member as anything but a text.
std::optional<InstalledBuild> readInstalledBuild(std::string_view json);

} // namespace ui
