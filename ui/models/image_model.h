#pragma once

// The frames of a session: the session root hands each frame buffer of the core (read in place)
// to onRgba, which decodes it into one QImage, gives the buffer back to the core exactly once,
// keeps the newest image whatever its display and tells the listeners (changed()). The first
// frame after a (re)start sets up the canvas and the cursor before the image is stored.

#include <rx.h>
#include <session_id.h>
#include <task.h>
#include <ui_instance.h>

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ui {

class FFI;

enum class PixelFormat
{
    bgra8888,
    rgba8888,
};

// Rows packed, 4 bytes a pixel. Copies the pixels into an image of its own (`reuse`'s memory when
// it has this size and format and nobody shares it); none (logged) when the sizes do not fit the
// bytes or the image cannot be made. Never throws.
std::optional<QImage> decodeImageFromPixels(std::span<const std::uint8_t> pixels, int width, int height,
                                            PixelFormat format, std::optional<QImage> reuse = std::nullopt);

class ImageModel : public RxBase
{
public:
    using Decoder =
        std::function<Task<std::optional<QImage>>(std::span<const std::uint8_t> pixels, int width, int height)>;

    ImageModel(UiInstance& instance, const bridge::SessionId& sessionId);

    std::weak_ptr<FFI> parent;
    const bridge::SessionId sessionId;
    // Run in order with the peer id by the session root when the first frame after a (re)start
    // arrives.
    std::vector<std::function<void(const std::string& peerId)>> callbacksOnFirstImage;
    // Turns a frame into an image; decodeImageFromPixels (BGRA) into the spare unless a test
    // waits in it.
    Decoder decoder;

    const std::optional<QImage>& image() const { return m_image; }
    bool useTextureRender() const { return m_useTextureRender; }

    // Decodes and stores the frame of `display`, then releases it, also after a failure.
    Task<void> onRgba(std::int32_t display, std::span<const std::uint8_t> frame);
    Task<void> decodeAndUpdate(std::int32_t display, std::span<const std::uint8_t> frame);
    // The first image after none runs the first-frame set-up first; none drops the image
    // without telling the listeners, so that the next frame counts as a first one again.
    Task<void> update(std::optional<QImage> image);
    // Forgets the image without telling the listeners.
    void disposeImage()
    {
        m_image.reset();
        m_spare.reset();
    }
    void setUseTextureRender(bool value);
    // Reads the core's choice; tells the listeners only when it changed.
    void updateUserTextureRender();

private:
    static Task<std::optional<QImage>> decodeIntoSpare(ImageModel* model, std::span<const std::uint8_t> pixels,
                                                       int width, int height);

    UiInstance& m_instance;
    // The session id's text, as the frame functions take it.
    const std::string m_sessionText;
    std::optional<QImage> m_image;
    // The image last replaced, whose memory the next frame of its size is decoded into: a new
    // 8 MB image a frame costs its page faults on top of the copy.
    std::optional<QImage> m_spare;
    bool m_useTextureRender = false;
};

} // namespace ui
