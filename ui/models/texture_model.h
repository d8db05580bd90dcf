#pragma once

// The textures the core draws a session's displays into, instead of handing each frame to the
// UI: per display shown a pixel-buffer texture and a GPU texture of the host's registries, their
// handles registered with the core, and a control that tells the view which one to paint. Which
// of the two a display uses follows the core's texture items. Creations and destructions run on
// their own (the model's callers do not wait), guarded so that none runs twice. GUI thread.

#include <rx.h>
#include <session_id.h>
#include <task.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace ui {

class FFI;

// What the view shows for a display. The ids are the keys the textures' sinks are open under in
// the host's registries (`sinkOf` takes them), -1 for none; `textureId` is the GPU one while
// `isGpuTexture`, else the pixel-buffer one.
struct TextureControl
{
    Rx<std::int64_t> textureId{-1};
    std::int64_t rgbaTextureId = -1;
    std::int64_t gpuTextureId = -1;
    bool isGpuTexture = false;

    void setTextureType(bool isGpu);
    void setRgbaTextureId(std::int64_t id);
    void setGpuTextureId(std::int64_t id);
};

// A texture of the pixel-buffer registry whose sink pointer the core writes through.
class PixelbufferTexture : public std::enable_shared_from_this<PixelbufferTexture>
{
public:
    // From the core's getNextTextureKey; -1 before creation and once destroyed.
    std::int64_t textureKey = -1;
    int display = 0;
    std::optional<bridge::SessionId> sessionId;
    bool destroying = false;
    // The registry's answer; -1 when creation failed.
    std::int64_t textureId = -1;

    Task<void> create(int display, bridge::SessionId sessionId, std::weak_ptr<FFI> root);
    Task<void> destroy(bool unregisterFirst, std::weak_ptr<FFI> root);
};

// A texture of the GPU registry whose output handle the core draws into; never registered when
// the core renders no GPU textures.
class GpuTexture : public std::enable_shared_from_this<GpuTexture>
{
public:
    explicit GpuTexture(bool supported)
        : supported(supported)
    {}

    // The key it is registered under; -1 before registration and once destroyed.
    std::int64_t textureId = -1;
    std::optional<bridge::SessionId> sessionId;
    const bool supported;
    bool destroying = false;
    int display = 0;
    std::optional<std::int64_t> registeredId;
    std::optional<std::uintptr_t> output;

    Task<void> create(int display, bridge::SessionId sessionId, std::weak_ptr<FFI> root);
    Task<void> destroy(bool unregisterFirst, std::weak_ptr<FFI> root);
};

class TextureModel
{
public:
    std::weak_ptr<FFI> parent;

    // The display's control, made when missing; removed with its display's textures.
    TextureControl& ensureControl(int display);
    // Creates the textures of the displays now shown (-1: all) and removes the others'.
    void updateCurrentDisplay(int display);
    void setTextureType(int display, bool isGpu);
    void setRgbaTextureId(int display, std::int64_t id) { ensureControl(display).setRgbaTextureId(id); }
    void setGpuTextureId(int display, std::int64_t id) { ensureControl(display).setGpuTextureId(id); }
    // Destroys every texture, one after another; the core is told first only when the session
    // closes (a handle 0 would withdraw the registration of the window taking the session over).
    Task<void> onRemotePageDispose(bool closeSession);
    Task<void> onViewCameraPageDispose(bool closeSession) { return onRemotePageDispose(closeSession); }

    // The display last asked for.
    int currentDisplay = 0;
    const std::map<int, std::shared_ptr<PixelbufferTexture>>& pixelbufferTextures() const
    {
        return m_pixelbufferTextures;
    }
    const std::map<int, std::shared_ptr<GpuTexture>>& gpuTextures() const { return m_gpuTextures; }
    bool hasControl(int display) const { return m_controls.contains(display); }

private:
    void createTextures(FFI& root, int display);
    void removeTextures(int display);

    std::map<int, std::unique_ptr<TextureControl>> m_controls;
    std::map<int, std::shared_ptr<PixelbufferTexture>> m_pixelbufferTextures;
    std::map<int, std::shared_ptr<GpuTexture>> m_gpuTextures;
    TaskSet m_tasks;
};

} // namespace ui
