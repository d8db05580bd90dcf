#pragma once

// Values shared by the host's window interfaces: frames, window events, JSON arguments and replies.

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string_view>

namespace host {

using Json = nlohmann::ordered_json;

// Logical pixels of the virtual desktop.
struct Rect
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const Rect&) const = default;
};

// Append only: listeners switch on these.
enum class WindowEvent
{
    Close,
    Focus,
    Blur,
    Minimize,
    Maximize,
    Unmaximize,
    Moved,
    Resized,
    EnterFullScreen,
    LeaveFullScreen,
};

inline std::string_view eventName(WindowEvent event)
{
    switch (event) {
    case WindowEvent::Close:
        return "close";
    case WindowEvent::Focus:
        return "focus";
    case WindowEvent::Blur:
        return "blur";
    case WindowEvent::Minimize:
        return "minimize";
    case WindowEvent::Maximize:
        return "maximize";
    case WindowEvent::Unmaximize:
        return "unmaximize";
    case WindowEvent::Moved:
        return "moved";
    case WindowEvent::Resized:
        return "resized";
    case WindowEvent::EnterFullScreen:
        return "enter-full-screen";
    case WindowEvent::LeaveFullScreen:
        return "leave-full-screen";
    }
    return "unknown";
}

using WindowListener = std::function<void(WindowEvent event)>;

// An answer of a call between windows or to the host: none means "no reply" (null).
using Reply = std::function<void(std::optional<Json> answer)>;

} // namespace host
