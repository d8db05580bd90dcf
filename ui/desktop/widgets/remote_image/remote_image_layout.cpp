/*
 * Works out, from plain numbers and flags, how the remote picture and its cursors are laid out.
 * Nothing here keeps state, so calls may come in any order, and one debug line is the only side
 * effect. The decoded frame and the texture boxes take their drawing scale from the same helper,
 * so a high-density display shrinks alike in both.
 */
#include "remote_image_layout.h"

#include <ui_log.h>

#include <algorithm>
#include <cmath>

namespace ui::remote_image {

Renderer chooseRenderer(bool useTextureRender, int currentDisplay)
{
    return useTextureRender || currentDisplay == -1 ? Renderer::textures : Renderer::decodedFrame;
}

PictureLayout chooseLayout(bool imageOverflow, ScrollStyle scrollStyle)
{
    // Tests for inequality, so "scrollbar" and "scrolledge" both lead to the scroll area.
    return imageOverflow && scrollStyle != ScrollStyle::scrollauto ? PictureLayout::scrollBars : PictureLayout::offset;
}

double displayDrawScale(double canvasScale, bool linuxPeer, double displayScale, bool camera)
{
    if (!linuxPeer || camera) {
        return canvasScale;
    }
    // An infinite scale would turn the quotient into 0 and the picture would vanish.
    const double scale = std::isfinite(displayScale) ? displayScale : 1.0;
    // The floor of 1 means a scale below 1 never enlarges: at canvas scale 1.5, display scale 2
    // gives 0.75, but 0.5 still gives 1.5.
    return canvasScale / std::max(1.0, scale);
}

FramePlacement offsetFramePlacement(QPointF canvasOffset, double canvasScale, QSizeF canvasSize, bool linuxPeer,
                                    std::optional<double> firstShownDisplayScale, bool camera)
{
    // The negated comparison also catches NaN, which `<= 0` would let through.
    if (!(canvasSize.width() > 0 && canvasSize.height() > 0)) {
        return FramePlacement{{}, canvasScale, QSizeF(0, 0)};
    }
    const double scale = firstShownDisplayScale
                             ? displayDrawScale(canvasScale, linuxPeer, *firstShownDisplayScale, camera)
                             : canvasScale;
    // The painter multiplies the offset by the scale again, so it is divided by the corrected
    // scale, not the canvas one: 40 / 0.75 * 0.75 lands back on 40. The scale must not be zero.
    return FramePlacement{canvasOffset / scale, scale, canvasSize};
}

std::vector<TextureBox> textureBoxes(const std::vector<DisplayGeometry>& displays, int currentDisplay,
                                     const std::optional<QRectF>& displaysRect, QPointF origin, double scale,
                                     bool linuxPeer, bool camera)
{
    std::vector<TextureBox> boxes;
    if (!displaysRect) {
        return boxes;
    }
    // Positions use the common scale and sizes the display's own, so one dense display doesn't
    // shift its neighbours.
    auto place = [&](int controlIndex, const DisplayGeometry& display) {
        const double e = displayDrawScale(scale, linuxPeer, display.scale, camera);
        boxes.push_back(TextureBox{controlIndex, QRectF((display.x - displaysRect->left()) * scale + origin.x(),
                                                        (display.y - displaysRect->top()) * scale + origin.y(),
                                                        display.width * e, display.height * e)});
    };
    if (currentDisplay == -1) {
        for (std::size_t i = 0; i < displays.size(); ++i) {
            place(int(i), displays[i]);
        }
    } else if (currentDisplay >= 0 && std::size_t(currentDisplay) < displays.size()) {
        place(currentDisplay, displays[std::size_t(currentDisplay)]);
    }
    return boxes;
}

CrossScrollLayout crossScrollLayout(QSizeF layoutSize, QSizeF contentSize)
{
    // An axis fits when the layout is as large as the content, or either is not a number.
    auto fits = [](double layout, double content) {
        // NaN counts as fitting, so that axis never scrolls; the finite check in `spacer` then
        // turns its margin into 0.
        return std::isnan(layout) || std::isnan(content) || layout >= content;
    };
    auto spacer = [](double layout, double content) {
        const double half = std::trunc((layout - content) / 2);
        return std::isfinite(half) ? half : 0.0;
    };
    CrossScrollLayout result;
    if (fits(layoutSize.width(), contentSize.width())) {
        result.leftSpacer = spacer(layoutSize.width(), contentSize.width());
    } else {
        result.horizontalScroll = true;
    }
    if (fits(layoutSize.height(), contentSize.height())) {
        result.topSpacer = spacer(layoutSize.height(), contentSize.height());
    } else {
        result.verticalScroll = true;
    }
    return result;
}

LocalCursor chooseLocalCursor(const CursorFlags& flags, bool camera)
{
    // The order of these tests is the rule: each return hides the flags below it.
    if (camera) {
        return LocalCursor::defaultPointer;
    }
    if (!flags.cursorOverImage) {
        return LocalCursor::deferred;
    }
    if (flags.cursorEmbedded || flags.relativeMouseMode) {
        return LocalCursor::hidden;
    }
    if (flags.keyboardEnabled) {
        return flags.remoteCursorMoved ? LocalCursor::hidden : LocalCursor::custom;
    }
    return LocalCursor::disabled;
}

double cursorScale(bool zoomCursor, bool viewOriginal, double canvasScale)
{
    // `placeRemoteCursor` tests the same two flags for its scale; keep both in step.
    return zoomCursor || viewOriginal ? canvasScale : 1.0;
}

std::optional<RemoteCursorPlacement> placeRemoteCursor(const RemoteCursorInputs& in)
{
    double cx = in.canvasX;
    double cy = in.canvasY;
    const double s = in.canvasScale;
    if (in.viewOriginal && in.scrollStyle == ScrollStyle::scrollbar) {
        if (!in.displaysRect) {
            log::debug("remote_image", "unreachable! The displays rect is null.");
            return std::nullopt;
        }
        // The scroll area, not the canvas offset, moves the picture then.
        if (cx < 0) {
            // Only a negative offset is replaced; zero or more stays as it is. The fraction is of
            // the whole scaled width: 1000 wide at scale 2 and scrollX 0.25 gives -500.
            cx = -(in.displaysRect->width() * s) * in.scrollX;
        }
        if (cy < 0) {
            cy = -(in.displaysRect->height() * s) * in.scrollY;
        }
    }
    const QPointF remote = in.position - in.displayOrigin - in.hotSpot;
    const QPointF topLeft(remote.x() * s + cx, remote.y() * s + cy);
    if (in.zoomCursor || in.viewOriginal) {
        // The painter offset is the top-left divided by `s`, as the painter scales it back: 96 +
        // 30 / 2 = 111, and 111 * 2 = 222.
        return RemoteCursorPlacement{topLeft, s, QPointF(remote.x() + cx / s, remote.y() + cy / s)};
    }
    return RemoteCursorPlacement{topLeft, 1.0, topLeft};
}

QPointF defaultCursorHotSpot(QSizeF imageSize)
{
    return QPointF(imageSize.width() / 2, imageSize.height() / 2);
}

} // namespace ui::remote_image
