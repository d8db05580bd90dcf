#pragma once

// The input of one session: key events of the remote view become the core's UI key events with
// the four modifier flags tracked and held modifiers released when the view is left; pointer
// events over the remote image become mouse messages at remote coordinates, mapped through the
// canvas (with the 5 px snap, the far-edge nudge, the drag into another window of the peer and
// the protection against a peer user moving the mouse); and the small key and mouse operations
// of toolbars and touch gestures. Core calls that the model does not wait for are not awaited;
// failures are logged only. GUI thread.

#include "input/key_event.h"
#include "input/pointer_event.h"
#include "input/relative_mouse_model.h"
#include "input/wheel_events.h"
#include "remote_window_coords.h"

#include <input_messages.h>
#include <rx.h>
#include <session_id.h>
#include <task.h>

#include <nlohmann/json.hpp>

#include <QMetaObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class FFI;
class UiInstance;

class InputModel
{
public:
    using Json = nlohmann::ordered_json;

    // After the peer user's protection time, local moves within this many logical pixels of the
    // last position are dropped until one goes further.
    static constexpr double kMouseControlDistance = 12;

    InputModel(UiInstance& instance, const bridge::SessionId& sessionId);
    ~InputModel();
    InputModel(const InputModel&) = delete;
    InputModel& operator=(const InputModel&) = delete;

    std::weak_ptr<FFI> parent;
    const bridge::SessionId sessionId;

    // --- Keyboard.
    // "legacy", "map" or "translate" as last read; "legacy" when the core has none.
    std::string keyboardMode;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool command = false;
    ToReleaseKeys toReleaseKeys;
    // The pointer or the focus is in the remote view.
    bool pointerInside = false;
    bool pointerMovedSinceEnter = false;
    // Cleared by the toolbar while its keyboard consent is asked; the soft keyboard reads it.
    bool keyboardInputAllowed = true;
    // Read at each key sent; the X server's indicators unless a test gives its own.
    std::shared_ptr<LockState> lockState;

    // Always true: a key of the remote view never reaches another handler.
    bool handleKeyEvent(const KeyEvent& event);
    void enterOrLeave(bool enter);
    // The four flags only; held keys stay to be released.
    void resetModifiers();
    // A named key ("VK_RETURN") with the current flags.
    void inputKey(const std::string& name, bool down = false, bool press = true);
    // Down, 100 ms, up, with the character "ui_key".
    Task<void> tapHidKey(std::int32_t usage);
    Task<void> onMobilePower() { return tapHidKey(102); }
    Task<void> onMobileVolumeDown() { return tapHidKey(129); }
    Task<void> onMobileVolumeUp() { return tapHidKey(128); }
    // A failed read keeps the old value.
    Task<void> updateKeyboardMode();
    std::int32_t lockModes() const;
    helpers::Modifiers modifiers() const { return {ctrl, shift, alt, command}; }

    // --- Pointer.
    // A mouse is over the remote image.
    Rx<bool> mouseOverImage{false};
    int lastButtons = 0;
    // In the window's logical pixels; the toolbar menus write it on hover.
    QPointF lastPointerPosition;
    bool pendingWindowCoordsRefresh = false;
    // This window's frame on the screen during a drag, when known.
    std::optional<QRectF> currentWindowFrame;
    std::vector<RemoteWindowCoords> otherWindowCoords;
    QPointF touchRelativeRemainder;

    void onPointDownImage(const PointerEvent& event);
    void onPointUpImage(const PointerEvent& event);
    void onPointMoveImage(const PointerEvent& event);
    void onPointHoverImage(const PointerEvent& event);
    // The last move at the view's edge as the pointer leaves it; the caller does not send it.
    std::optional<Json> tryMoveEdgeOnExit(QPointF position);
    // Moves the canvas and the local cursor to the last position; sends nothing.
    void refreshMousePos();

    // {"buttons": mask, "type": "mousedown" | "mouseup" | "mousemove"} from a pointer event's
    // mask, with presses and releases of the difference on moves; updates lastButtons.
    Json eventMap(const PointerEvent& event, const std::string& type);
    // The map mapped for the peer, or none; sends nothing.
    std::optional<Json> processEventToPeer(const Json& event, QPointF position, bool onExit = false,
                                           bool moveCanvas = true, bool edgeScroll = false);
    // processEventToPeer, then the message with the modifier keys to the core, not awaited; false
    // when nothing was sent.
    bool handleMouse(const Json& event, QPointF position, bool moveCanvas = true, bool edgeScroll = false);
    std::optional<QPointF> handlePointerDevicePos(const std::string& kind, bool isMove, const std::string& type,
                                                  double x, double y, std::int64_t buttons = 1, bool onExit = false,
                                                  bool moveCanvas = true, bool edgeScroll = false);
    // The strict form drops a mouse point outside the rectangle (a left-button "up" keeps it);
    // the clamping form pulls it in unless both axes are outside.
    static std::optional<QPointF> getPointInRemoteRect(bool strict, const std::string& peerPlatform,
                                                       const std::string& kind, const std::string& type,
                                                       const QRectF& rect, std::int64_t buttons, double x, double y);
    // The other remote windows of the peer into the list, and this window's frame; none in the
    // main window or when the frame cannot be read.
    Task<std::optional<QRectF>> fillRemoteCoordsAndGetCurFrame(std::vector<RemoteWindowCoords>& list);
    static const RemoteWindowCoords* findRemoteCoords(const std::vector<RemoteWindowCoords>& list, double x, double y);

    // Remote coordinates.
    Task<void> moveMouse(double x, double y);
    Task<void> sendMouse(std::string type, helpers::MouseButtons button);
    Task<void> tap(helpers::MouseButtons button);
    Task<void> tapDown(helpers::MouseButtons button) { return sendMouse("down", button); }
    Task<void> tapUp(helpers::MouseButtons button) { return sendMouse("up", button); }
    Task<void> scroll(std::int64_t steps);
    Task<void> sendMobileRelativeMouseMove(double dx, double dy);
    Task<void> onMobileHome() { return tap(helpers::MouseButtons::wheel); }
    Task<void> onMobileApps();
    Task<void> onMobileBack();
    // The model keeps no side-button state: nothing to release.
    void disposeSideButtonTracking() {}

    // --- Relative mouse mode.
    Rx<bool> relativeMouseModeEnabled{false};
    RelativeMouseModel relativeMouse;
    // Set by the remote page to cancel its pending lock-centre update; run at every switch-off.
    std::function<void()> onPointerLockReleased;
    bool isRelativeMouseModeSupported() const { return relativeMouse.isSupported(); }
    // True when the request was taken; switching off always is.
    bool setRelativeMouseMode(bool enable) { return relativeMouse.setRelativeMouseMode(enable); }
    // While the mode is on: every modifier key released at the peer, the flags cleared, then off.
    void exitRelativeMouseModeWithKeyRelease();
    void disposeRelativeMouseMode();
    void updatePointerLockCenter() { relativeMouse.updatePointerLockCenter(); }
    void updateImageWidgetSize(QSizeF size) { relativeMouse.updateImageWidgetSize(size); }
    void onWindowBlur() { relativeMouse.onWindowBlur(); }
    void onWindowFocus() { relativeMouse.onWindowFocus(); }

    // --- Wheel, trackpad and pinch.
    static constexpr std::int64_t kFlingStepMs = 30;
    static constexpr double kFlingDecay = 0.97;
    static constexpr double kLinuxPeerFactor = 0.06;
    static constexpr double kWindowsPeerFactor = 2.5;
    // Percent.
    std::int32_t trackpadSpeed = 100;
    double trackpadSpeedRatio = 1.0;
    // The last pan delta after scaling and the axis filter: it decides the fling.
    QPointF trackpadLastDelta;
    // Fractions carried between pan events for Linux peers.
    QPointF trackpadRemainder;
    double lastScale = 1.0;
    bool stopFling = true;
    bool flingRunning = false;
    TimerHandle flingTimer;

    void onPointerSignalImage(const ScrollSignal& signal);
    void onPointerPanZoomStart(const PanZoomStart& event);
    void onPointerPanZoomUpdate(const PanZoomUpdate& event);
    void onPointerPanZoomEnd(const PanZoomEnd& event);
    // Stops a running fling at once: its steps run on this thread, so there is nothing to wait for.
    void waitLastFlingDone();
    // A touch pan for Android peers: "pan_start" and "pan_end" at a view position, "pan_update"
    // with the step.
    void handlePointerEvent(const std::string& type, QPointF offset);
    // The session's stored speed; none or one outside 10..1000 is 100.
    Task<void> updateTrackpadSpeed();

private:
    // A mouse event as the peer gets it: "down", "up" or "" for a move at (x, y).
    struct PeerMouseEvent
    {
        std::string type;
        std::int64_t mask = 0;
        std::int64_t x = 0;
        std::int64_t y = 0;
    };
    std::optional<PeerMouseEvent> mapEventToPeer(const Json& event, QPointF position, bool onExit, bool moveCanvas,
                                                 bool edgeScroll);
    void updateModifiers(const KeyEvent& event);
    bool isViewOnly() const;
    bool showMyCursor() const;
    bool isCamera() const;
    bool keyboardPerm() const;
    std::string peerPlatform() const;
    std::string peerVersion() const;
    RelativeMouseAccess relativeMouseAccess();
    // The two-finger pan's steps for this peer, taken out of the Linux remainder.
    std::pair<std::int64_t, std::int64_t> panSteps(QPointF delta);
    void scheduleFling(QPointF velocity);
    void flingStep(QPointF velocity);
    void sendPointerMessage(std::string message);
    bool useEdgeScroll() const;
    // The pointer guards of the view handlers.
    bool viewHandlersBlocked() const;
    // True when the event is dropped to protect the peer user's own mouse.
    bool checkPeerControlProtection(double x, double y);
    void sendMouseMessage(std::string message);
    Task<void> awaitMouseMessage(std::string message);

    UiInstance& m_instance;
    QMetaObject::Connection m_relativeMouseMirror;
    TaskSet m_tasks;
};

} // namespace ui
