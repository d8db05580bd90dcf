#pragma once

// The peer's cursor in a session. Here only its position, the display origin the first frame
// sets, the current cursor id and who has the mouse; the cursor images and the peer's updates come
// with the cursor work, and until then the updates are counted.

#include <task.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace ui {

class FFI;

class CursorModel
{
public:
    std::weak_ptr<FFI> parent;
    std::string peerId;
    // In remote coordinates.
    double x = 0;
    double y = 0;
    // The top-left corner of the displays in view.
    double displayOriginX = 0;
    double displayOriginY = 0;
    // The current cursor id, set by the session's event handling.
    std::string id = "-1";
    // The local user has the mouse again after the peer's user moved it; the input model sets it
    // back once the local pointer moves far enough.
    bool gotMouseControl = true;
    // When the peer's user last moved the remote mouse, on the scheduler's clock; long ago at first.
    std::int64_t lastPeerMouseTime = std::numeric_limits<std::int64_t>::min() / 2;
    static constexpr std::int64_t kPeerControlProtectionMs = 1000;
    bool isPeerControlProtected(std::int64_t nowMs) const
    {
        return nowMs - lastPeerMouseTime < kPeerControlProtectionMs;
    }

    void updateDisplayOrigin(double originX, double originY)
    {
        displayOriginX = originX;
        displayOriginY = originY;
    }
    void clear()
    {
        x = 0;
        y = 0;
        displayOriginX = 0;
        displayOriginY = 0;
        gotMouseControl = true;
    }
    void disposeImages() {}

    Task<void> updateCursorData(nlohmann::ordered_json)
    {
        ++cursorDataUpdates;
        co_return;
    }
    void updateCursorId(const nlohmann::ordered_json&) { ++cursorIdUpdates; }
    Task<void> updateCursorPosition(nlohmann::ordered_json, std::string)
    {
        ++positionUpdates;
        co_return;
    }
    // Stand-in only: the updates the peer sent.
    int cursorDataUpdates = 0;
    int cursorIdUpdates = 0;
    int positionUpdates = 0;
};

} // namespace ui
