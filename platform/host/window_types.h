#pragma once

// Values shared by the host's window interfaces: frames, window events, JSON arguments and replies.

#include <nlohmann/json.hpp>
#include <result.h>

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
    // The window left the minimised state.
    Restore,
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
    case WindowEvent::Restore:
        return "restore";
    }
    return "unknown";
}

using WindowListener = std::function<void(WindowEvent event)>;

// The answer of a call between windows or to the host: a value, none for "no reply" (the caller
// reads null), or the error of a handler that threw or refused. The error is its own case, so a
// handler's value that happens to be a map with an "error" key stays a value.
using Answer = qel_common::Result<std::optional<Json>>;
using Reply = std::function<void(Answer answer)>;

} // namespace host
