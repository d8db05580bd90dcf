#pragma once

// The session's input encoder, as far as the remote toolbar's menus and the session's event
// handling use it: the last pointer position, which their hovers write, refreshMousePos, which
// resends it to the peer as a move without buttons, and the relative mouse mode's switch. A stand-in until the encoder
// itself (keys, pointer, wheel) is built: it keeps the moves it would send instead of sending them through the core,
// and the session root's calls at start and close do nothing yet.

#include <rx.h>

#include <QPoint>

#include <memory>
#include <vector>

namespace ui {

class FFI;

class InputModel
{
public:
    std::weak_ptr<FFI> parent;

    void updateTrackpadSpeed() {}
    void resetModifiers() {}
    void disposeRelativeMouseMode() {}
    void disposeSideButtonTracking() {}

    // Global coordinates.
    QPoint lastMousePos;

    // Off while the Wayland keyboard consent prompt waits for the user's answer.
    bool keyboardInputAllowed = true;

    Rx<bool> relativeMouseModeEnabled{false};
    // Stand-in only: whether the peer takes relative mouse mode, and whether a request to switch
    // it on is refused.
    bool relativeMouseModeSupported = false;
    bool refuseRelativeMouseMode = false;
    bool isRelativeMouseModeSupported() const { return relativeMouseModeSupported; }
    // True when the request was taken; switching off always is.
    bool setRelativeMouseMode(bool enable)
    {
        if (enable && refuseRelativeMouseMode) {
            return false;
        }
        relativeMouseModeEnabled.set(enable);
        return true;
    }
    // Releases the held modifiers at the peer, then leaves relative mode.
    void exitRelativeMouseModeWithKeyRelease()
    {
        ++exitsWithKeyRelease;
        setRelativeMouseMode(false);
    }
    // Stand-in only.
    int exitsWithKeyRelease = 0;

    void refreshMousePos() { m_sentMoves.push_back(lastMousePos); }
    // Stand-in only: the buttonless moves refreshMousePos would have sent, in order.
    const std::vector<QPoint>& sentMoves() const { return m_sentMoves; }

private:
    std::vector<QPoint> m_sentMoves;
};

} // namespace ui
