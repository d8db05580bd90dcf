#pragma once

// Helpers of the tests against a real X server: shell commands (xdotool, wmctrl, xprop) and
// waits in real time, since the server and the window manager answer when they do.

#include <QRect>

#include <functional>
#include <string>

class QWidget;

namespace ui::testing {

// The command's standard output without its trailing newlines.
std::string runCommand(const std::string& command);

// Runs the Qt events, and `eachPass` when given, until `done` holds; false after `ms`.
bool waitForReal(const std::function<bool()>& done, int ms = 5000, const std::function<void()>& eachPass = {});

// Runs the Qt events until the window manager has framed `window` (Qt knows its frame extents);
// false after 20 s. They come in the manager's own time, seconds on a loaded machine, and change
// the window's frame without a move event: a test that reads frames waits for them first.
bool waitForDecoration(QWidget* window);

// The window's X id, as the commands take it.
std::string xid(QWidget* window);
// The window's frame as the X server has it: `xwininfo -frame` of the window manager's frame
// around it (the window's parent when that is not the root; a menu has none).
QRect frameOf(QWidget* window);
// The window's own area as the X server has it (`xwininfo` of the window itself).
QRect clientOf(QWidget* window);

} // namespace ui::testing
