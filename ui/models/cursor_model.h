#pragma once

// The peer's cursor in a session. Here only its position, the display origin the first frame
// sets and the current cursor id; the cursor images and the peer's updates come with the cursor
// work, and until then the updates are counted.

#include <task.h>

#include <nlohmann/json.hpp>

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
