#pragma once

// What the pointer regions call on a session's input. The session binds its InputModel
// (`sessionPointerInput`); tests and the benchmark bind recorders.

#include <input/pointer_event.h>
#include <input/wheel_events.h>
#include <rx.h>

#include <memory>
#include <string>

namespace ui {
class FFI;
class InputModel;
} // namespace ui

namespace ui::remote_input {

class PointerInput
{
public:
    virtual ~PointerInput() = default;

    virtual void onPointDownImage(const PointerEvent& event) = 0;
    virtual void onPointMoveImage(const PointerEvent& event) = 0;
    virtual void onPointUpImage(const PointerEvent& event) = 0;
    virtual void onPointHoverImage(const PointerEvent& event) = 0;
    virtual void onPointerSignalImage(const ScrollSignal& signal) = 0;
    virtual void onPointerPanZoomStart(const PanZoomStart& event) = 0;
    virtual void onPointerPanZoomUpdate(const PanZoomUpdate& event) = 0;
    virtual void onPointerPanZoomEnd(const PanZoomEnd& event) = 0;
    // The camera view's hover, in the window's coordinates.
    virtual void handlePointerDevicePos(const std::string& kind, bool isMove, const std::string& type, double x,
                                        double y) = 0;
    // While true the region shows no cursor of its own.
    virtual bool viewOnly() const = 0;
    // Announces changes of viewOnly(); none when it never changes.
    virtual RxBase* viewOnlyChanges() = 0;
};

// The session's input model; view-only is the session's flag. The root outlives the region
// (its page holds both).
std::unique_ptr<PointerInput> sessionPointerInput(FFI& root);

} // namespace ui::remote_input
