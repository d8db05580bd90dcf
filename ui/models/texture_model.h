#pragma once

// The textures a session's displays may be drawn with. Here only the calls of the session root;
// the texture registrations come with the texture work, and until then every frame is painted
// from the image model.

#include <rx.h>

#include <cstdint>
#include <map>
#include <memory>

namespace ui {

class FFI;

// The texture a display is drawn with: the key its sink is open under in the host's texture
// registry, -1 until a texture is registered for it.
struct TextureControl
{
    Rx<std::int64_t> textureId{-1};
};

class TextureModel
{
public:
    std::weak_ptr<FFI> parent;

    // The control of a display index, made when missing; it lives as long as the model.
    TextureControl& control(int index)
    {
        auto& slot = m_controls[index];
        if (!slot) {
            slot = std::make_unique<TextureControl>();
        }
        return *slot;
    }

    void updateCurrentDisplay(int display) { currentDisplay = display; }
    // Display `display` is drawn by a GPU texture (true) or a pixel-buffer one.
    void setTextureType(int, bool) {}
    void onViewCameraPageDispose() {}

    int currentDisplay = 0;

private:
    std::map<int, std::unique_ptr<TextureControl>> m_controls;
};

} // namespace ui
