#pragma once

// The options a session's tab passes on to its start: one member of each argument type on the
// way (the tab's arguments, the page's, the start's), so that each hands them on in one
// assignment.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui {

struct PassedSessionOptions
{
    std::optional<std::string> password;
    std::optional<bool> isSharedPassword;
    std::optional<bool> forceRelay;
    // The window the session moves from, and the display and displays it showed there.
    std::optional<int> tabWindowId;
    std::optional<int> display;
    std::optional<std::vector<std::int32_t>> displays;
};

} // namespace ui
