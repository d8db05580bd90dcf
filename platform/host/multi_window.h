#pragma once

// The multi-window facility: every window of the process has an id (the main window is 0,
// sub-windows count from 1 and are never reused in a run). A new window starts by calling the
// App's entry with "multi_window", its id and the launch JSON; the instance then attaches its
// top-level widget. Until then the window calls (show, frame, title, ...) answer false: whoever
// created the window frames and shows it from `onAttached`. Calls between windows are queued and
// answered by the target's handler.

#include "window_listeners.h"
#include "window_types.h"

#include <result.h>

#include <set>
#include <string>
#include <vector>

class QWidget;

namespace host {

// The App's entry as the host calls it for a new window.
using AppEntry = std::function<int(int argc, char** argv)>;

// One method handler per window. `from` is the calling window's id. The argument is the call's
// own, moved in: a handler that keeps it moves it on (one taking `const Json&` fits as well).
using MethodHandler = std::function<void(const std::string& method, Json argument, int from, Reply reply)>;

class MultiWindow
{
public:
    virtual ~MultiWindow() = default;

    // Takes the next id and starts the window through the entry; answers the id at once, before
    // the window exists.
    virtual int createWindow(const std::string& launchJson) = 0;
    virtual void attach(int windowId, QWidget* window) = 0;
    // `ready` runs after the window's widget is attached (after the current work when it already
    // is); dropped when the window ends first. False for an unknown window.
    virtual bool onAttached(int windowId, std::function<void()> ready) = 0;
    // The instance of the window ended: its widget is gone, calls to it find no handler.
    virtual void detach(int windowId) = 0;
    virtual std::vector<int> subWindowIds() const = 0;

    virtual bool show(int windowId) = 0;
    virtual bool hide(int windowId) = 0;
    virtual bool focus(int windowId) = 0;
    virtual bool close(int windowId) = 0;
    virtual std::optional<bool> isHidden(int windowId) const = 0;
    // Fails for an unknown or hidden window: a hidden window has no frame on the screen.
    virtual qel_common::Result<Rect> frame(int windowId) const = 0;
    virtual bool setFrame(int windowId, Rect frame) = 0;
    virtual bool center(int windowId) = 0;
    virtual bool setTitle(int windowId, const std::string& title) = 0;
    virtual std::optional<bool> isMaximized(int windowId) const = 0;
    virtual bool setMaximized(int windowId, bool on) = 0;
    virtual std::optional<bool> isFullScreen(int windowId) const = 0;
    virtual bool setFullScreen(int windowId, bool on) = 0;
    virtual bool setPreventClose(int windowId, bool on) = 0;
    virtual bool setMovable(int windowId, bool on) = 0;
    virtual bool startDragging(int windowId) = 0;
    // Every listener of a window hears its events until the handle is dropped or the window ends.
    // Window 0's events come from the same filter as its main-window control's.
    virtual ListenerHandle addEventListener(int windowId, WindowListener listener) = 0;

    // `kind` is the handler's log label ("Main", "Remote Page"); methods in `unlogged` are not
    // written to the call log.
    virtual void setMethodHandler(int windowId, std::string kind, MethodHandler handler,
                                  std::set<std::string> unlogged = {}) = 0;
    // Queued: the handler runs after the current work, never inside the caller's call. The reply
    // gets the handler's answer, an error when it throws or refuses, or none (null) when there is
    // no such window, no handler, or the handler gives no reply. The argument travels by moves
    // from here to the handler.
    virtual void invoke(int target, const std::string& method, Json argument, int from, Reply reply) = 0;
};

} // namespace host
