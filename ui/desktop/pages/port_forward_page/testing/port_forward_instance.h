#pragma once

// The instance of a port-forward window of its own id (SessionWindowInstance).

#include <session_window_instance.h>

#include <string>
#include <string_view>
#include <vector>

namespace ui::testing {

class PortForwardInstance : public SessionWindowInstance
{
public:
    static constexpr int kWindowId = 7;

    PortForwardInstance()
        : SessionWindowInstance("port forward", kWindowId, QSize(900, 520), WindowType::PortForward)
    {}

    // The calls of one method of the core, as "method(arg, …)".
    std::vector<std::string> callsOf(std::string_view method) const { return fixture.core.callsOf({method}); }
};

} // namespace ui::testing
