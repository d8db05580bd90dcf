#pragma once

// From the release address the update check reports to the address its download lives under.
// Pure; any thread.

#include <string>
#include <string_view>

namespace ui {

// Every path segment that is exactly "tag" becomes "download"; the scheme, the host, the query,
// the fragment and every other segment stay as they are: the scheme ends at a ":" before any "/",
// "?" or "#", the host follows it (or the text's start) as "//", the path ends at "?" or "#".
std::string downloadAddressOf(std::string_view releaseAddress);

// The text after the last "/" (the whole text without one).
std::string releaseVersionOf(std::string_view downloadAddress);

} // namespace ui
