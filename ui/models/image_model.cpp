/*
 * Turns the core's raw frames into the one QImage a session shows. onRgba drives a frame:
 * decodeAndUpdate sizes it from the root's display rectangle, the decoder copies the pixels,
 * update stores the image and emits changed(), and control returns to onRgba, which hands the
 * buffer back. A wait on the way can outlast the root and this model, so weak references and
 * locals decide whether members may still be touched. Two images trade places: m_image is shown
 * while m_spare lends its memory to the next decode.
 */
#include "image_model.h"

#include "ffi.h"

#include <platform_ffi.h>
#include <ui_log.h>

#include <cstring>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::image";

// Whether the root that was there when a step began went away while it waited: the model went
// with it then. A model made without a root (tests) carries on.
bool rootWentAway(bool hadRoot, const std::weak_ptr<FFI>& parent)
{
    return hadRoot && parent.expired();
}

} // namespace

// Dividing the byte count, rather than multiplying the sizes, keeps huge sizes from overflowing:
// 16 bytes for 4 x 2 give 16 / 4 / 4 = 1 row, fewer than 2, so the frame is refused. Surplus bytes
// are ignored.
std::optional<QImage> decodeImageFromPixels(std::span<const std::uint8_t> pixels, int width, int height,
                                            PixelFormat format, std::optional<QImage> reuse)
{
    // Sizes come from the peer, the byte count from the core: nothing ties them.
    if (width <= 0 || height <= 0 ||
        pixels.size() / 4 / static_cast<std::size_t>(width) < static_cast<std::size_t>(height)) {
        log::error(kLogTarget, "frame size mismatch: " + std::to_string(width) + " x " + std::to_string(height) + ", " +
                                   std::to_string(pixels.size()) + " bytes");
        return std::nullopt;
    }
    // BGRA in memory is ARGB32 on a little-endian machine.
    const QImage::Format qtFormat = format == PixelFormat::bgra8888 ? QImage::Format_ARGB32 : QImage::Format_RGBA8888;
    // On a shared image bits() would first detach into a new copy, so only an unshared one saves
    // the allocation.
    const bool reusable =
        reuse && reuse->isDetached() && reuse->format() == qtFormat && reuse->size() == QSize(width, height);
    QImage image = reusable ? std::move(*reuse) : QImage(width, height, qtFormat);
    if (image.isNull()) {
        log::error(kLogTarget, "ImageDescriptor.raw failed: no memory for a " + std::to_string(width) + " x " +
                                   std::to_string(height) + " image");
        return std::nullopt;
    }
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    if (static_cast<std::size_t>(image.bytesPerLine()) == row) {
        std::memcpy(image.bits(), pixels.data(), row * static_cast<std::size_t>(height));
    } else {
        for (int y = 0; y < height; ++y) {
            std::memcpy(image.scanLine(y), pixels.data() + row * static_cast<std::size_t>(y), row);
        }
    }
    return image;
}

ImageModel::ImageModel(UiInstance& instance, const bridge::SessionId& sessionId)
    : sessionId(sessionId)
    , decoder([this](std::span<const std::uint8_t> pixels, int width, int height) {
        return decodeIntoSpare(this, pixels, width, height);
    })
    , m_instance(instance)
    , m_sessionText(sessionId.toString())
{}

// Runs to its end without waiting, so the model it was given is there throughout.
Task<std::optional<QImage>> ImageModel::decodeIntoSpare(ImageModel* model, std::span<const std::uint8_t> pixels,
                                                        int width, int height)
{
    // The exchange empties m_spare, so two decodes cannot write into the same memory. A refused
    // frame uses the spare up as well.
    co_return decodeImageFromPixels(pixels, width, height, PixelFormat::bgra8888, std::exchange(model->m_spare, {}));
}

Task<void> ImageModel::onRgba(std::int32_t display, std::span<const std::uint8_t> frame)
{
    // Kept here: the model may be gone by the time the frame is released.
    UiInstance& instance = m_instance;
    const std::string session = m_sessionText;
    try {
        co_await decodeAndUpdate(display, frame);
    } catch (const std::exception& e) {
        log::error(kLogTarget, std::string("onRgba error: ") + e.what());
    }
    // Reached after a stored frame, a dropped one and a caught exception alike. Only locals are
    // used here, since `this` may be gone.
    platformFFI(instance).nextRgba(session, display);
}

Task<void> ImageModel::decodeAndUpdate(std::int32_t display, std::span<const std::uint8_t> frame)
{
    const std::weak_ptr<FFI> weak = parent;
    const bool hadRoot = !weak.expired();
    std::optional<std::string> peerId;
    int width = 0;
    int height = 0;
    // The strong reference ends with this block, so the decoder's wait does not keep the root
    // alive. Without a rectangle the size stays 0 x 0, which decodeImageFromPixels refuses.
    if (auto root = weak.lock()) {
        peerId = root->id;
        if (auto rect = root->ffiModel.pi().getDisplayRect(display)) {
            width = static_cast<int>(rect->width());
            height = static_cast<int>(rect->height());
        }
    }
    auto image = co_await decoder(frame, width, height);
    if (rootWentAway(hadRoot, weak)) {
        co_return;
    }
    // Without a root both ids stay empty and compare equal, so a rootless model still stores its
    // image.
    std::optional<std::string> now;
    if (auto root = weak.lock()) {
        now = root->id;
    }
    if (now != peerId) {
        // The session moved to another peer while this frame decoded: the image is not its.
        co_return;
    }
    // A failed decode arrives here as none and drops the shown image.
    co_await update(std::move(image));
}

Task<void> ImageModel::update(std::optional<QImage> image)
{
    if (!m_image && image) {
        const std::weak_ptr<FFI> weak = parent;
        const bool hadRoot = !weak.expired();
        // The root is held while its canvas works. If this was the last reference, root and model
        // go at the closing brace, hence the check after each block.
        if (auto root = weak.lock()) {
            co_await root->canvasModel.updateViewStyle();
        }
        if (rootWentAway(hadRoot, weak)) {
            co_return;
        }
        if (auto root = weak.lock()) {
            // A failure here is only logged; the set-up goes on.
            if (auto scrollStyle = co_await root->canvasModel.updateScrollStyle(); !scrollStyle) {
                log::error(kLogTarget, scrollStyle.error());
            }
        }
        if (rootWentAway(hadRoot, weak)) {
            co_return;
        }
        if (auto root = weak.lock()) {
            co_await root->canvasModel.initializeEdgeScrollEdgeThickness();
        }
        if (rootWentAway(hadRoot, weak)) {
            co_return;
        }
        if (auto root = weak.lock()) {
            root->initializeCursorAndCanvas();
        }
    }
    const bool notify = image.has_value();
    if (notify) {
        // Stored before the signal, so listeners read the new image. The one it replaces becomes
        // the spare.
        m_spare = std::exchange(m_image, std::move(image));
        Q_EMIT changed();
    } else {
        disposeImage();
    }
}

void ImageModel::setUseTextureRender(bool value)
{
    // Emits even when the value is unchanged, unlike updateUserTextureRender.
    m_useTextureRender = value;
    Q_EMIT changed();
}

void ImageModel::updateUserTextureRender()
{
    auto answer = callCore(m_instance, [](auto& core) { return core.mainGetUseTextureRender(); });
    if (!answer) {
        log::warn(kLogTarget, "mainGetUseTextureRender failed: " + answer.error().message);
        return;
    }
    if (*answer != m_useTextureRender) {
        m_useTextureRender = *answer;
        Q_EMIT changed();
    }
}

} // namespace ui
