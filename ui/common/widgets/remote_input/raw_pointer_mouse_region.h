#pragma once

// The mouse, trackpad and wheel half of a remote view: a widget around the picture (or the
// quality panel) that routes its pointer events to the session's input. Presses, drags,
// releases and hovers go through PointerEventFromQt whatever the device (the input model sends
// only mouse-kind pointers); wheel turns and the trackpad's pan and zoom go through
// WheelGestureFromQt. Pointer cancels are not handled here: touch is the touch region's.

#include "pointer_input.h"

#include <input/qt_input_events.h>

#include <QCursor>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QWheelEvent;

namespace ui::remote_input {

// Called with the event's positions: in the window and in the region.
using PointerHandler = std::function<void(const PointerEvent& event)>;

// What both pointer regions share: the child filling them, hover tracking, the enter and exit
// handlers and the pointer-down callback.
class PointerRegionFrame : public QWidget
{
public:
    struct Handlers
    {
        PointerHandler onEnter;
        PointerHandler onExit;
        // Before the input model sees the press.
        PointerHandler onPointerDown;
    };

protected:
    PointerRegionFrame(std::unique_ptr<PointerInput> input, QWidget* child, Handlers handlers, QWidget* parent);

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The pointer-down callback, then the region's own work.
    void mousePressEvent(QMouseEvent* event) override;
    virtual void pointerDown(const PointerEvent& event) = 0;

    std::unique_ptr<PointerInput> m_input;

private:
    Handlers m_handlers;
};

class RawPointerMouseRegion final : public PointerRegionFrame
{
public:
    // No cursor defers to the views below; so does a view-only session, whatever was given.
    RawPointerMouseRegion(std::unique_ptr<PointerInput> input, QWidget* child, std::optional<QCursor> cursor = {},
                          Handlers handlers = {}, QWidget* parent = nullptr);

    // Wheel turns and trackpad pans; the picture's scroll area hands over those over the picture.
    void handleWheel(QWheelEvent& event);

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void pointerDown(const PointerEvent& event) override;

private:
    void updateCursor();
    void forward(const std::optional<WheelGestureEvent>& event);

    std::optional<QCursor> m_cursor;
    WheelGestureFromQt m_wheel;
};

// The camera view's form: hovers only, as moves in the window's coordinates with y at least 0;
// presses reach the pointer-down callback and send nothing. No cursor of its own.
class CameraRawPointerMouseRegion final : public PointerRegionFrame
{
public:
    CameraRawPointerMouseRegion(std::unique_ptr<PointerInput> input, QWidget* child, Handlers handlers = {},
                                QWidget* parent = nullptr);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void pointerDown(const PointerEvent&) override {}
};

} // namespace ui::remote_input
