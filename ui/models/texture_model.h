#pragma once

// The textures a session's displays may be drawn with. Here only the calls of the session root;
// the texture registrations come with the texture work, and until then every frame is painted
// from the image model.

#include <memory>

namespace ui {

class FFI;

class TextureModel
{
public:
    std::weak_ptr<FFI> parent;

    void updateCurrentDisplay(int display) { currentDisplay = display; }
    // Display `display` is drawn by a GPU texture (true) or a pixel-buffer one.
    void setTextureType(int, bool) {}
    void onViewCameraPageDispose() {}

    int currentDisplay = 0;
};

} // namespace ui
