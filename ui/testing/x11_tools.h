#pragma once

// Helpers of the tests against a real X server: shell commands (xdotool, wmctrl, xprop) and
// waits in real time, since the server and the window manager answer when they do.

#include <functional>
#include <string>

namespace ui::testing {

// The command's standard output without its trailing newlines.
std::string runCommand(const std::string& command);

// Runs the Qt events, and `eachPass` when given, until `done` holds; false after `ms`.
bool waitForReal(const std::function<bool()>& done, int ms = 5000, const std::function<void()>& eachPass = {});

} // namespace ui::testing
