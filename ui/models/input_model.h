#pragma once

// The session's input encoder, as far as the remote toolbar's menus use it: the last pointer
// position, which their hovers write, and refreshMousePos, which resends it to the peer as a
// move without buttons. A stand-in until the encoder itself (keys, pointer, wheel) is built: it
// keeps the moves it would send instead of sending them through the core, and the session root's
// calls at start and close do nothing yet.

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

    void refreshMousePos() { m_sentMoves.push_back(lastMousePos); }
    // Stand-in only: the buttonless moves refreshMousePos would have sent, in order.
    const std::vector<QPoint>& sentMoves() const { return m_sentMoves; }

private:
    std::vector<QPoint> m_sentMoves;
};

} // namespace ui
