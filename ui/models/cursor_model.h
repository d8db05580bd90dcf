#pragma once

// The peer's cursor in a session. Here only its position and the display origin the first frame
// sets; the cursor images and their updates come with the cursor work.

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
};

} // namespace ui
