#pragma once

// A window's method handler held by its owner: installed on construction, taken away on
// destruction. Once taken away a call answers none without reaching the handler, whatever copy
// of it the facility still runs, so a handler may capture its owner by pointer. Declared as the
// owner's last member, it is installed once the rest is made and taken away before the rest goes.

#include <multi_window.h>

#include <memory>
#include <set>
#include <string>

namespace ui {

class WindowMethodHandler
{
public:
    WindowMethodHandler(host::MultiWindow& windows, int windowId, std::string kind, host::MethodHandler handler,
                        std::set<std::string> unlogged = {});
    ~WindowMethodHandler();
    WindowMethodHandler(const WindowMethodHandler&) = delete;
    WindowMethodHandler& operator=(const WindowMethodHandler&) = delete;

private:
    host::MultiWindow& m_windows;
    const int m_windowId;
    const std::string m_kind;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ui
