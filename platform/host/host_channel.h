#pragma once

// The host's method channels of one window: the host channel (window clip, focus, frameless
// style, pointer bumping, termination) and the toolbar-panel channel. Calls the host cannot do
// on this platform answer neutrally and are recorded.

#include "window_types.h"

#include <string>

namespace host {

// Calls from the host into the UI on the same channel ("onMouseDelta").
using IncomingHandler = std::function<void(const std::string& method, const Json& argument)>;

class MethodChannel
{
public:
    virtual ~MethodChannel() = default;

    // The reply runs after the current work, never inside invoke.
    virtual void invoke(const std::string& method, const Json& argument, Reply reply) = 0;
    virtual void setIncomingHandler(IncomingHandler handler) = 0;
};

} // namespace host
