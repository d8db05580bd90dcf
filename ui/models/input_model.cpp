/*
 * Turns the keyboard, mouse, wheel and trackpad events of a remote view into core calls for one
 * session. Outside relative mode, mouse events pass through eventMap, which works out the button
 * change, then mapEventToPeer and handlePointerDevicePos, which turn a view position into one on
 * the peer's display; a position that can't be mapped stops there. Permissions, the peer's
 * platform and the canvas are read through a weak link to the session root at the time of use.
 * Several coroutines keep a copy of that link to tell whether the session outlived a wait.
 * Trackpad gestures can end in a timer-driven fling, whose stop flag the pointer handlers set too.
 */
#include "input_model.h"

#include "ffi.h"
#include "state_global.h"

#include <host_services.h>
#include <platform_ffi.h>
#include <translate_options.h>
#include <ui_instance.h>
#include <ui_log.h>

#include <cmath>
#include <cstdlib>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::input";

// Starts a core call nobody waits for: its reply is ignored, a call that cannot start is logged.
template <class F>
void startCall(UiInstance& instance, std::string_view what, F call)
{
    bridge::TarnwickImpl* core = platformFFI(instance).core();
    if (!core) {
        log::warn(kLogTarget, std::string(what) + " failed: core unavailable");
        return;
    }
    auto started = call(*core);
    if (!started) {
        log::warn(kLogTarget, std::string(what) + " failed: " + started.error().message);
    }
}

// Left and right keys share one flag, and super counts as command. Returning a pointer lets one
// switch serve both press and release.
bool* flagOf(InputModel& model, ModifierKey key)
{
    switch (key) {
    case ModifierKey::shiftLeft:
    case ModifierKey::shiftRight:
        return &model.shift;
    case ModifierKey::controlLeft:
    case ModifierKey::controlRight:
        return &model.ctrl;
    case ModifierKey::altLeft:
    case ModifierKey::altRight:
        return &model.alt;
    case ModifierKey::metaLeft:
    case ModifierKey::metaRight:
    case ModifierKey::super:
        return &model.command;
    }
    return nullptr;
}

const char* kindName(PointerKind kind)
{
    switch (kind) {
    case PointerKind::mouse:
        return "mouse";
    case PointerKind::touch:
        return "touch";
    case PointerKind::stylus:
        return "stylus";
    case PointerKind::unknown:
        break;
    }
    return "unknown";
}

// Used without eventMap, so lastButtons keeps its value and the next real event still finds its
// button change.
InputModel::Json buttonlessMove()
{
    return {{"buttons", 0}, {"type", "mousemove"}};
}

} // namespace

InputModel::InputModel(UiInstance& instance, const bridge::SessionId& sessionId)
    : sessionId(sessionId)
    , lockState(systemLockState())
    , relativeMouse(instance, sessionId, relativeMouseModeEnabled, relativeMouseAccess())
    , m_instance(instance)
{
    relativeMouse.onDisabled = [this] {
        if (onPointerLockReleased) {
            onPointerLockReleased();
        }
    };
    // Publishes each change of the mode under the peer's id. The connection is kept because
    // disposeRelativeMouseMode has to cut it before it removes the entry; a later change would put
    // the entry back.
    m_relativeMouseMirror =
        QObject::connect(&relativeMouseModeEnabled, &RxBase::changed, &relativeMouseModeEnabled, [this] {
            auto root = parent.lock();
            if (root && !root->id.empty()) {
                stateGlobal(m_instance).relativeMouseModeState.set(root->id, relativeMouseModeEnabled.get());
            }
        });
}

InputModel::~InputModel()
{
    // The timer's callback holds this, so it must not outlive the model.
    flingTimer.cancel();
}

// The closures read at each call instead of copying values, so a permission, version or platform
// that arrives after construction is seen. The last one is the only one that writes: it lets the
// relative mode set pointerInside.
RelativeMouseAccess InputModel::relativeMouseAccess()
{
    return {
        [this] { return keyboardPerm(); },
        [this] { return isCamera(); },
        [this] { return peerVersion(); },
        [this] { return peerPlatform(); },
        [this] { return modifiers(); },
        [this] { return pointerInside; },
        [this](bool inside) { pointerInside = inside; },
    };
}

// --- Readings through the session root.

bool InputModel::isViewOnly() const
{
    // Once the root is gone, these readings fall back to false or an empty string. For
    // keyboardPerm false means no input; for isViewOnly and isCamera it means no restriction.
    auto root = parent.lock();
    return root && root->ffiModel.viewOnly;
}

bool InputModel::showMyCursor() const
{
    auto root = parent.lock();
    return root && root->ffiModel.showMyCursor;
}

bool InputModel::isCamera() const
{
    auto root = parent.lock();
    return root && root->connType == helpers::ConnType::ViewCamera;
}

bool InputModel::keyboardPerm() const
{
    auto root = parent.lock();
    return root && root->ffiModel.keyboard();
}

std::string InputModel::peerPlatform() const
{
    auto root = parent.lock();
    return root ? root->ffiModel.pi().platform : std::string();
}

std::string InputModel::peerVersion() const
{
    auto root = parent.lock();
    return root ? root->ffiModel.pi().version : std::string();
}

bool InputModel::useEdgeScroll() const
{
    auto root = parent.lock();
    return root && root->canvasModel.scrollStyle == ScrollStyle::scrolledge;
}

// --- Keyboard.

bool InputModel::handleKeyEvent(const KeyEvent& event)
{
    // Every path returns true, so the caller sees the key as taken even when it was dropped here.
    if (isViewOnly() || isCamera() || !isInputSourceUi(m_instance)) {
        return true;
    }
    // The relative mode comes first: a key it takes skips both updateModifiers and the call to the
    // core below.
    if (relativeMouse.handleKeyEvent(event, alt, command, ctrl)) {
        return true;
    }
    if (event.kind != KeyEventKind::repeat) {
        updateModifiers(event);
    }
    // The upper half of a USB HID code is the usage page and the lower half the key: 0x00070004
    // becomes 4.
    const auto usbHid = static_cast<std::int32_t>(event.usbHid & 0xFFFF);
    const std::int32_t locks = lockModes();
    const bool down = event.kind != KeyEventKind::up;
    startCall(m_instance, "sessionHandleUiKeyEvent", [&](auto& core) {
        return core.sessionHandleUiKeyEvent(sessionId, event.character, usbHid, locks, down);
    });
    return true;
}

// A press stores the matching key-up in the slot of its key, and a release empties it. What the
// slots hold at any time is therefore what enterOrLeave has to release. Keys other than modifiers
// aren't tracked.
void InputModel::updateModifiers(const KeyEvent& event)
{
    if (!event.modifier) {
        return;
    }
    const auto slot = static_cast<std::size_t>(*event.modifier);
    bool* flag = flagOf(*this, *event.modifier);
    if (event.kind == KeyEventKind::up) {
        *flag = false;
        toReleaseKeys[slot].reset();
        return;
    }
    *flag = true;
    toReleaseKeys[slot] =
        KeyEvent{KeyEventKind::up, event.usbHid, event.logicalKey, event.modifier, std::string(), event.timeStampMs};
}

std::int32_t InputModel::lockModes() const
{
    const LockKeys keys = lockState ? lockState->current() : LockKeys{};
    return helpers::lockModes(keys.capsLock, keys.numLock, keys.scrollLock);
}

// Held modifiers are released first, on entering as well as on leaving, through the normal key
// route; otherwise the peer would keep a key down whose real release goes to another window.
void InputModel::enterOrLeave(bool enter)
{
    for (const auto& slot : toReleaseKeys) {
        if (slot) {
            // A copy: handling the release empties the slot it came from.
            const KeyEvent release = *slot;
            handleKeyEvent(release);
        }
    }
    pointerMovedSinceEnter = false;
    pointerInside = enter;
    // A pending fling step would otherwise go on scrolling the peer after the pointer crossed the
    // edge.
    flingTimer.cancel();
    if (!enter) {
        resetModifiers();
    }
    relativeMouse.onEnterOrLeaveImage(enter);
    // The core is told only when the UI isn't the input source, the same case in which
    // handleKeyEvent sends nothing.
    if (!isInputSourceUi(m_instance)) {
        auto told = callCore(m_instance, [&](auto& core) { return core.sessionEnterOrLeave(sessionId, enter); });
        if (!told) {
            log::warn(kLogTarget, "sessionEnterOrLeave failed: " + told.error().message);
        }
    }
    if (enter) {
        startCall(m_instance, "setCurSessionId", [&](auto& core) { return core.setCurSessionId(sessionId); });
    }
}

void InputModel::resetModifiers()
{
    shift = false;
    ctrl = false;
    alt = false;
    command = false;
}

void InputModel::inputKey(const std::string& name, bool down, bool press)
{
    if (!keyboardPerm() || isCamera()) {
        return;
    }
    startCall(m_instance, "sessionInputKey", [&](auto& core) {
        return core.sessionInputKey(sessionId, name, down, press, alt, ctrl, shift, command);
    });
}

// Sends a press and, 100 ms later, the release. The weak copy lives in the coroutine, so it can be
// tested after the wait without touching this, which may be gone by then; in that case the release
// is not sent.
Task<void> InputModel::tapHidKey(std::int32_t usage)
{
    const std::weak_ptr<FFI> weak = parent;
    const auto send = [this, usage](bool down) {
        const std::int32_t locks = lockModes();
        startCall(m_instance, "sessionHandleUiKeyEvent",
                  [&](auto& core) { return core.sessionHandleUiKeyEvent(sessionId, "ui_key", usage, locks, down); });
    };
    send(true);
    co_await m_instance.delay(100);
    if (weak.expired()) {
        co_return;
    }
    send(false);
}

Task<void> InputModel::updateKeyboardMode()
{
    const std::weak_ptr<FFI> weak = parent;
    auto mode = co_await callCore(m_instance, [this](auto& core) { return core.sessionGetKeyboardMode(sessionId); });
    if (weak.expired()) {
        co_return;
    }
    // A failed call keeps the previous mode; a reply without a value means legacy.
    if (!mode) {
        log::warn(kLogTarget, "sessionGetKeyboardMode failed: " + mode.error().message);
        co_return;
    }
    keyboardMode = mode->value_or("legacy");
}

// --- Pointer: from the view.

bool InputModel::viewHandlersBlocked() const
{
    // A view-only session still passes pointer events when showMyCursor is on; a camera session is
    // blocked in either case.
    return (isViewOnly() && !showMyCursor()) || isCamera();
}

// Works out what changed from two button masks. With lastButtons 1 and a new mask of 3, a move
// becomes a mousedown of button 2; back at 1 it becomes a mouseup of 2. With no difference it
// stays a move and carries the held buttons.
InputModel::Json InputModel::eventMap(const PointerEvent& event, const std::string& type)
{
    const int mask = event.buttons;
    std::string out = type;
    int buttons = 0;
    if (type == "mousemove") {
        const int difference = mask - lastButtons;
        if (difference > 0) {
            out = "mousedown";
            buttons = difference;
        } else if (difference < 0) {
            out = "mouseup";
            buttons = -difference;
        } else {
            buttons = lastButtons;
        }
    } else {
        buttons = mask != 0 ? mask : lastButtons;
    }
    // An up event whose mask still equals lastButtons is read as the release of everything held.
    // With both at 1 it reports button 1 and stores 0, so a following move with mask 0 shows no
    // difference and isn't turned into a second mouseup.
    lastButtons = (type == "mouseup" && mask == lastButtons) ? 0 : mask;
    return {{"buttons", buttons}, {"type", out}};
}

void InputModel::onPointDownImage(const PointerEvent& event)
{
    log::debug(kLogTarget, std::string("onPointDownImage ") + kindName(event.kind));
    stopFling = true;
    // Windows may have moved since the last drag, so the cached positions go and the first move
    // after this press fetches new ones.
    pendingWindowCoordsRefresh = true;
    otherWindowCoords.clear();
    currentWindowFrame.reset();
    if (viewHandlersBlocked()) {
        return;
    }
    // This also decides for the events that follow: after a touch or stylus press the flag is
    // false, and moves and releases are ignored until a mouse press or hover sets it again.
    mouseOverImage.set(event.kind == PointerKind::mouse);
    if (relativeMouseModeEnabled.get()) {
        relativeMouse.updatePointerRegionTopLeftGlobal(event);
    }
    if (!mouseOverImage.get()) {
        return;
    }
    if (relativeMouseModeEnabled.get()) {
        relativeMouse.sendRelativeMouseButton(eventMap(event, "mousedown"));
        return;
    }
    // A press carries no position, so the peer's pointer has to be moved to the spot first.
    handleMouse(buttonlessMove(), event.position, true, useEdgeScroll());
    handleMouse(eventMap(event, "mousedown"), event.position);
}

void InputModel::onPointUpImage(const PointerEvent& event)
{
    // A click without a drag needs no window positions, so the refresh is called off.
    pendingWindowCoordsRefresh = false;
    if (viewHandlersBlocked()) {
        return;
    }
    if (relativeMouseModeEnabled.get()) {
        relativeMouse.updatePointerRegionTopLeftGlobal(event);
    }
    if (event.kind != PointerKind::mouse || !mouseOverImage.get()) {
        return;
    }
    if (relativeMouseModeEnabled.get()) {
        relativeMouse.sendRelativeMouseButton(eventMap(event, "mouseup"));
        return;
    }
    handleMouse(eventMap(event, "mouseup"), event.position);
}

void InputModel::onPointMoveImage(const PointerEvent& event)
{
    if (viewHandlersBlocked() || event.kind != PointerKind::mouse) {
        return;
    }
    if (relativeMouseModeEnabled.get()) {
        relativeMouse.updatePointerRegionTopLeftGlobal(event);
    }
    if (pendingWindowCoordsRefresh) {
        pendingWindowCoordsRefresh = false;
        // The model goes in as a parameter, not a capture: parameters are kept in the coroutine's
        // frame, while captures would be gone once this temporary lambda is destroyed.
        m_tasks.spawn(
            [](InputModel& model) -> Task<void> {
                co_await model.m_instance.delay(0);
                auto frame = co_await model.fillRemoteCoordsAndGetCurFrame(model.otherWindowCoords);
                model.currentWindowFrame = frame;
            }(*this),
            "refreshing the other remote windows");
    }
    if (!mouseOverImage.get() || relativeMouse.handleRelativeMouseMove(event.localPosition)) {
        return;
    }
    handleMouse(eventMap(event, "mousemove"), event.position, true, useEdgeScroll());
}

void InputModel::onPointHoverImage(const PointerEvent& event)
{
    stopFling = true;
    if ((isViewOnly() && !showMyCursor()) || event.kind != PointerKind::mouse) {
        return;
    }
    if (relativeMouseModeEnabled.get()) {
        relativeMouse.updatePointerRegionTopLeftGlobal(event);
    }
    mouseOverImage.set(true);
    if (relativeMouse.handleRelativeMouseMove(event.localPosition)) {
        return;
    }
    mapEventToPeer(eventMap(event, "mousemove"), event.position, false, true, useEdgeScroll());
}

std::optional<InputModel::Json> InputModel::tryMoveEdgeOnExit(QPointF position)
{
    return processEventToPeer(buttonlessMove(), position, true);
}

void InputModel::refreshMousePos()
{
    mapEventToPeer(buttonlessMove(), lastPointerPosition, false, true, useEdgeScroll());
}

// Returns true when the event has to be dropped. While the cursor model reports protection,
// everything is dropped. After that, one step of more than kMouseControlDistance on either axis
// takes control. Dropped events also update lastPointerPosition, so the distance is measured
// between neighbouring events and slow movement doesn't add up.
bool InputModel::checkPeerControlProtection(double x, double y)
{
    auto root = parent.lock();
    if (!root || (root->ffiModel.viewOnly && root->ffiModel.showMyCursor)) {
        return false;
    }
    CursorModel& cursor = root->cursorModel;
    bool drop = false;
    if (cursor.isPeerControlProtected(m_instance.scheduler().nowMs())) {
        drop = true;
    } else if (!cursor.gotMouseControl) {
        if (std::abs(x - lastPointerPosition.x()) > kMouseControlDistance ||
            std::abs(y - lastPointerPosition.y()) > kMouseControlDistance) {
            cursor.gotMouseControl = true;
        } else {
            drop = true;
        }
    }
    lastPointerPosition = QPointF(x, y);
    return drop;
}

std::optional<InputModel::PeerMouseEvent> InputModel::mapEventToPeer(const Json& event, QPointF position, bool onExit,
                                                                     bool moveCanvas, bool edgeScroll)
{
    if (isCamera()) {
        return std::nullopt;
    }
    const double x = position.x();
    // A position above the view counts as its top edge; x is left as it is.
    const double y = std::max(position.y(), 0.0);
    if (checkPeerControlProtection(x, y)) {
        return std::nullopt;
    }
    const auto type = event.find("type");
    const std::string localType = type != event.end() && type->is_string() ? type->get<std::string>() : "";
    PeerMouseEvent out;
    if (localType == "mousedown") {
        out.type = "down";
    } else if (localType == "mouseup") {
        out.type = "up";
    } else if (localType == "mousemove") {
        pointerMovedSinceEnter = true;
    } else {
        return std::nullopt;
    }
    if (out.type == "down" && !pointerMovedSinceEnter) {
        lastPointerPosition = QPointF(x, y);
        refreshMousePos();
    }
    const auto buttons = event.find("buttons");
    const bool integerButtons = buttons != event.end() && buttons->is_number_integer();
    out.mask = integerButtons ? buttons->get<std::int64_t>() : 0;
    const bool isMove = out.type.empty();
    // A press or release is mapped too, though its coordinates are thrown away: that is how a
    // press outside the display gets dropped.
    auto remote = handlePointerDevicePos("mouse", isMove, out.type, x, y, out.mask, onExit, moveCanvas, edgeScroll);
    if (!remote) {
        return std::nullopt;
    }
    if (isMove) {
        out.x = static_cast<std::int64_t>(std::trunc(remote->x()));
        out.y = static_cast<std::int64_t>(std::trunc(remote->y()));
    }
    if (buttons != event.end() && !integerButtons) {
        log::warn(kLogTarget, std::string("[InputModel] processEventToPeer: unexpected buttons type: ") +
                                  buttons->type_name() + ", value: " + buttons->dump());
    }
    return out;
}

std::optional<InputModel::Json> InputModel::processEventToPeer(const Json& event, QPointF position, bool onExit,
                                                               bool moveCanvas, bool edgeScroll)
{
    auto mapped = mapEventToPeer(event, position, onExit, moveCanvas, edgeScroll);
    if (!mapped) {
        return std::nullopt;
    }
    // "down" and "up" carry "0" and "0": the peer presses where the move before put its pointer.
    return Json{{"buttons", helpers::buttonName(mapped->mask)},
                {"type", mapped->type},
                {"x", std::to_string(mapped->x)},
                {"y", std::to_string(mapped->y)}};
}

bool InputModel::handleMouse(const Json& event, QPointF position, bool moveCanvas, bool edgeScroll)
{
    auto mapped = mapEventToPeer(event, position, false, moveCanvas, edgeScroll);
    if (!mapped) {
        return false;
    }
    sendMouseMessage(helpers::pointerMessage(mapped->type, mapped->mask, mapped->x, mapped->y, modifiers()));
    return true;
}

// Converts a view position to one on the peer's display: it picks the window the pointer is over,
// takes off the margins around the view, undoes the canvas offset and scale, and adds the
// display's own origin. A move also acts on this window's canvas on the way, even when the
// position is dropped afterwards.
std::optional<QPointF> InputModel::handlePointerDevicePos(const std::string& kind, bool isMove, const std::string& type,
                                                          double x, double y, std::int64_t buttons,
                                                          [[maybe_unused]] bool onExit, bool moveCanvas,
                                                          bool edgeScroll)
{
    auto root = parent.lock();
    if (!root) {
        return std::nullopt;
    }
    CanvasModel& canvasModel = root->canvasModel;
    CanvasCoords canvas = CanvasCoords::fromCanvasModel(canvasModel);
    std::optional<QRectF> rect = root->ffiModel.rect;
    // During a drag the pointer can be over another remote window, whose canvas and display then
    // replace this one's. isMove is turned off so that this window's canvas doesn't follow a
    // pointer that isn't over it.
    if (isMove && !otherWindowCoords.empty() && currentWindowFrame) {
        const bool outside = x < 0 || y < 0 || x > currentWindowFrame->width() || y > currentWindowFrame->height();
        if (outside) {
            if (const RemoteWindowCoords* other = findRemoteCoords(otherWindowCoords, x, y)) {
                canvas = other->canvas;
                rect = other->remoteRect;
                x -= other->relativeOffset.x();
                y -= other->relativeOffset.y();
                isMove = false;
            }
        }
    }
    x -= canvasModel.leftToEdge();
    y -= canvasModel.topToEdge();
    if (isMove) {
        if (edgeScroll) {
            m_tasks.spawn(canvasModel.edgeScrollMouse(x, y), "edge scroll");
        } else if (moveCanvas) {
            canvasModel.moveDesktopMouse(x, y);
        }
        canvasModel.updateLocalCursor();
    }
    if (!rect) {
        return std::nullopt;
    }
    const double s = canvas.scale;
    const double width = canvas.size.width();
    const double height = canvas.size.height();
    double dx = 0;
    double dy = 0;
    if (canvas.scrollStyle == ScrollStyle::scrollauto) {
        dx = x - canvas.x;
        dy = y - canvas.y;
    } else {
        // The scroll position is a fraction of the scaled image, and an image narrower than the
        // view is centred. With a 1920 wide display at scale 0.5, a view of 1000 and no scrolling,
        // the image is 960 wide with 20 on either side, so x 520 gives 500 and, after the division
        // by the scale, 1000.
        const double iw = rect->width() * s;
        dx = x + iw * canvas.scrollX;
        if (width > iw) {
            dx -= (width - iw) / 2;
        }
        const double ih = rect->height() * s;
        dy = y + ih * canvas.scrollY;
        if (height > ih) {
            dy -= (height - ih) / 2;
        }
    }
    dx /= s;
    dy /= s;
    // Below 1:1 the last remote column and row would fall between two local pixels.
    if (s > 0 && s < 1) {
        // At scale 0.5 the added step is 1: in a 960 wide view, local 959 gives 1918, and the step
        // brings it to 1919, the last column.
        if (width - x < 3) {
            dx += 1 / s - 1;
        }
        if (height - y < 3) {
            dy += 1 / s - 1;
        }
    }
    dx += rect->left();
    dy += rect->top();
    return getPointInRemoteRect(true, root->ffiModel.pi().platform, kind, type, *rect, buttons, dx, dy);
}

// Pulls a point up to 5 pixels outside onto the edge, then decides about the rest. The strict form
// drops a mouse point that is still outside, with one exception; the other form drops only points
// outside on both axes and clamps the others.
std::optional<QPointF> InputModel::getPointInRemoteRect(bool strict, const std::string& peerPlatform,
                                                        const std::string& kind, const std::string& type,
                                                        const QRectF& rect, std::int64_t buttons, double x, double y)
{
    const double left = rect.left();
    const double top = rect.top();
    // Towards a Windows peer the far edge itself is allowed: for a 1920 wide display at 0 the
    // largest x is 1920, elsewhere 1919.
    const double maxX = peerPlatform == "Windows" ? rect.right() : rect.right() - 1;
    const double maxY = peerPlatform == "Windows" ? rect.bottom() : rect.bottom() - 1;
    constexpr double kSnap = 5;
    if (x >= left - kSnap && x < left) {
        x = left;
    } else if (x > maxX && x <= maxX + kSnap) {
        x = maxX;
    }
    if (y >= top - kSnap && y < top) {
        y = top;
    } else if (y > maxY && y <= maxY + kSnap) {
        y = maxY;
    }
    if (strict) {
        const bool outside = x < left || y < top || x > maxX || y > maxY;
        // A left button released outside still ends the drag at the peer.
        if (kind == "mouse" && outside && !(type == "up" && buttons == 1)) {
            return std::nullopt;
        }
        return QPointF(x, y);
    }
    const bool outsideX = x < left || x > maxX;
    const bool outsideY = y < top || y > maxY;
    if (outsideX && outsideY) {
        return std::nullopt;
    }
    return QPointF(std::clamp(x, left, maxX), std::clamp(y, top, maxY));
}

// Fills the list with the other windows and returns this window's frame. Each entry's offset is
// made relative to this window, which is the form findRemoteCoords compares with. Without a frame
// of its own it leaves the list untouched.
Task<std::optional<QRectF>> InputModel::fillRemoteCoordsAndGetCurFrame(std::vector<RemoteWindowCoords>& list)
{
    const int windowId = stateGlobal(m_instance).windowId;
    if (windowId < 0) {
        co_return std::nullopt;
    }
    auto frame = m_instance.host().multiWindow().frame(windowId);
    if (!frame) {
        log::warn(kLogTarget, "Failed to get frame of window " + std::to_string(windowId) + ", it may be hidden");
        co_return std::nullopt;
    }
    const QRectF own(frame->x, frame->y, frame->width, frame->height);
    list = co_await getOtherRemoteWindowCoordsFromMain(m_instance);
    for (auto& entry : list) {
        entry.relativeOffset = entry.windowRect.topLeft() - own.topLeft();
    }
    co_return own;
}

// Takes a point relative to this window and returns the first match, edges included, or null. A
// window offset by (1000, 0) and 800 wide is hit by x 1200, which the caller then turns into 200.
// The result points into the list, so it lasts only while the list is unchanged.
const RemoteWindowCoords* InputModel::findRemoteCoords(const std::vector<RemoteWindowCoords>& list, double x, double y)
{
    for (const auto& entry : list) {
        const QPointF& offset = entry.relativeOffset;
        if (offset.x() <= x && x <= offset.x() + entry.windowRect.width() && offset.y() <= y &&
            y <= offset.y() + entry.windowRect.height()) {
            return &entry;
        }
    }
    return nullptr;
}

// --- Pointer: the small operations.

void InputModel::sendMouseMessage(std::string message)
{
    startCall(m_instance, "sessionSendMouse", [&](auto& core) { return core.sessionSendMouse(sessionId, message); });
}

Task<void> InputModel::awaitMouseMessage(std::string message)
{
    // Failures are not reported: a lost mouse message is not retried.
    (void)co_await callCore(m_instance, [&](auto& core) { return core.sessionSendMouse(sessionId, message); });
}

Task<void> InputModel::moveMouse(double x, double y)
{
    if (!keyboardPerm() || isCamera()) {
        co_return;
    }
    co_await awaitMouseMessage(helpers::absoluteMoveMessage(static_cast<std::int64_t>(std::trunc(x)),
                                                            static_cast<std::int64_t>(std::trunc(y)), modifiers()));
}

Task<void> InputModel::sendMouse(std::string type, helpers::MouseButtons button)
{
    if (!keyboardPerm() || isCamera()) {
        co_return;
    }
    co_await awaitMouseMessage(helpers::tapMessage(type, button, modifiers()));
}

Task<void> InputModel::tap(helpers::MouseButtons button)
{
    const std::weak_ptr<FFI> weak = parent;
    // The release waits until the call for the press has finished, and is skipped if the session
    // is gone by then.
    co_await sendMouse("down", button);
    if (weak.expired()) {
        co_return;
    }
    co_await sendMouse("up", button);
}

Task<void> InputModel::scroll(std::int64_t steps)
{
    if (isCamera()) {
        co_return;
    }
    auto root = parent.lock();
    const std::string peerId = root ? root->id : std::string();
    // Let go before the wait: a held root would keep the whole session alive until the core
    // replies.
    root.reset();
    co_await awaitMouseMessage(helpers::touchScrollMessage(peerId, steps, modifiers()));
}

Task<void> InputModel::sendMobileRelativeMouseMove(double dx, double dy)
{
    if (!keyboardPerm() || isCamera() || !isRelativeMouseModeSupported() || !relativeMouseModeEnabled.get()) {
        co_return;
    }
    // Fractions are carried over, because a message holds whole steps: three moves of 0.6 send
    // nothing, then 1, then nothing, and leave 0.8.
    touchRelativeRemainder += QPointF(dx, dy);
    const double wholeX = std::trunc(touchRelativeRemainder.x());
    const double wholeY = std::trunc(touchRelativeRemainder.y());
    touchRelativeRemainder -= QPointF(wholeX, wholeY);
    if (wholeX == 0 && wholeY == 0) {
        co_return;
    }
    co_await awaitMouseMessage(helpers::relativeMoveMessage(static_cast<std::int64_t>(wholeX),
                                                            static_cast<std::int64_t>(wholeY), modifiers()));
}

Task<void> InputModel::onMobileApps()
{
    const std::weak_ptr<FFI> weak = parent;
    co_await sendMouse("down", helpers::MouseButtons::wheel);
    co_await m_instance.delay(500);
    if (weak.expired()) {
        co_return;
    }
    co_await sendMouse("up", helpers::MouseButtons::wheel);
}

Task<void> InputModel::onMobileBack()
{
    auto root = parent.lock();
    if (!root) {
        co_await tap(helpers::MouseButtons::back);
        co_return;
    }
    const std::string version = root->ffiModel.pi().version;
    root.reset();
    // Peers before 1.3.8 have no back button; their right button goes back.
    const bool older = version.empty() || versionCmp(m_instance, version, "1.3.8") < 0;
    co_await tap(older ? helpers::MouseButtons::right : helpers::MouseButtons::back);
}

// --- Relative mouse mode.

void InputModel::exitRelativeMouseModeWithKeyRelease()
{
    if (!relativeMouseModeEnabled.get()) {
        return;
    }
    // Releases all eight modifiers by name without asking which are down, and with every modifier
    // flag false. resetModifiers then brings the local flags in line.
    for (const char* name : {"Control_L", "Control_R", "Alt_L", "Alt_R", "Shift_L", "Shift_R", "Meta_L", "Meta_R"}) {
        startCall(m_instance, "sessionInputKey", [&](auto& core) {
            return core.sessionInputKey(sessionId, name, false, false, false, false, false, false);
        });
    }
    resetModifiers();
    setRelativeMouseMode(false);
}

void InputModel::disposeRelativeMouseMode()
{
    relativeMouse.dispose();
    onPointerLockReleased = nullptr;
    QObject::disconnect(m_relativeMouseMirror);
    auto root = parent.lock();
    if (root && !root->id.empty()) {
        stateGlobal(m_instance).relativeMouseModeState.remove(root->id);
    }
}

// --- Wheel, trackpad and pinch.

void InputModel::sendPointerMessage(std::string message)
{
    startCall(m_instance, "sessionSendPointer",
              [&](auto& core) { return core.sessionSendPointer(sessionId, message); });
}

void InputModel::onPointerSignalImage(const ScrollSignal& signal)
{
    if (isViewOnly() || isCamera()) {
        return;
    }
    // The step has no position, so the move puts the peer's pointer under the wheel first. The
    // step goes out even if the move was dropped.
    handleMouse(buttonlessMove(), signal.position, true, useEdgeScroll());
    sendMouseMessage(helpers::wheelStepMessage(signal.scrollDelta.x(), signal.scrollDelta.y()));
}

void InputModel::onPointerPanZoomStart(const PanZoomStart& event)
{
    lastScale = 1.0;
    stopFling = true;
    if (isViewOnly() || isCamera()) {
        return;
    }
    handleMouse(buttonlessMove(), event.position, true, useEdgeScroll());
    if (peerPlatform() == "Android") {
        handlePointerEvent("pan_start", event.position);
    }
}

// Turns a scaled pan into whole units. Towards Linux the small factor would round most pans to
// zero, so fractions add up in trackpadRemainder and only what was returned is taken off;
// elsewhere fractions are dropped.
std::pair<std::int64_t, std::int64_t> InputModel::panSteps(QPointF delta)
{
    const auto whole = [](double v) { return static_cast<std::int64_t>(std::trunc(v)); };
    if (peerPlatform() == "Linux") {
        trackpadRemainder += delta * kLinuxPeerFactor;
        const std::int64_t x = whole(trackpadRemainder.x());
        const std::int64_t y = whole(trackpadRemainder.y());
        trackpadRemainder -= QPointF(double(x), double(y));
        return {x, y};
    }
    std::int64_t x = whole(delta.x());
    std::int64_t y = whole(delta.y());
    if (x == 0 && y == 0) {
        // A slow pan still moves one unit along its main axis.
        const auto unit = [](double v) -> std::int64_t { return v > 0.1 ? 1 : (v < -0.1 ? -1 : 0); };
        if (std::abs(delta.x()) > std::abs(delta.y())) {
            x = unit(delta.x());
        } else {
            y = unit(delta.y());
        }
    }
    return {x, y};
}

void InputModel::onPointerPanZoomUpdate(const PanZoomUpdate& event)
{
    if (isViewOnly() || isCamera()) {
        return;
    }
    const std::string platform = peerPlatform();
    if (platform != "Android") {
        // A pinch step sends only the scale; without a change in scale the event goes on as a pan.
        // An Android peer skips the comparison and gets pans only.
        const auto change = helpers::pinchScaleChange(event.scale, lastScale);
        lastScale = event.scale;
        if (change) {
            sendPointerMessage(helpers::touchScaleMessage(*change));
            return;
        }
    }
    QPointF d = event.panDelta * trackpadSpeedRatio;
    if (platform == "Windows") {
        d *= kWindowsPeerFactor;
    }
    // Keeps a mostly straight pan on its axis.
    if (std::abs(d.x()) >= 0.2 || std::abs(d.y()) >= 0.2) {
        if (std::abs(d.y()) >= 1.6 * std::abs(d.x())) {
            d.setX(0);
        } else if (std::abs(d.x()) >= 1.6 * std::abs(d.y())) {
            d.setY(0);
        }
    }
    // Stored before rounding, so a fling starts from the real speed of the last pan.
    trackpadLastDelta = d;
    const auto [x, y] = panSteps(d);
    if (x == 0 && y == 0) {
        return;
    }
    if (platform == "Android") {
        handlePointerEvent("pan_update", QPointF(double(x), double(y)));
    } else {
        sendMouseMessage(helpers::trackpadMessage(x, y));
    }
}

void InputModel::onPointerPanZoomEnd(const PanZoomEnd& event)
{
    if (isCamera()) {
        return;
    }
    const std::string platform = peerPlatform();
    if (platform == "Android") {
        handlePointerEvent("pan_end", event.position);
        return;
    }
    // Goes out after a plain pan as well; zero marks the end of the scale changes.
    sendPointerMessage(helpers::touchScaleMessage(0));
    // The order matters: the old timer is cancelled before stopFling is cleared, or it would run
    // on beside the new fling.
    waitLastFlingDone();
    stopFling = false;
    // The threshold grows by the same factors as the stored delta, so a raw pan above 2 is needed
    // whatever the speed: at speed 300 towards Windows both sides are multiplied by 7.5.
    const double threshold = 2 * trackpadSpeedRatio * (platform == "Windows" ? kWindowsPeerFactor : 1.0);
    if (std::abs(trackpadLastDelta.x()) > threshold || std::abs(trackpadLastDelta.y()) > threshold) {
        flingRunning = true;
        scheduleFling(trackpadLastDelta);
    }
    trackpadLastDelta = QPointF();
}

// A fling is a chain: each step plans the next with a smaller velocity, so cancelling flingTimer
// ends the whole chain.
void InputModel::scheduleFling(QPointF velocity)
{
    if (isCamera()) {
        return;
    }
    if (velocity.isNull() || stopFling) {
        flingRunning = false;
        return;
    }
    flingTimer = m_instance.scheduler().singleShot(kFlingStepMs, [this, velocity] { flingStep(velocity); });
}

void InputModel::flingStep(QPointF velocity)
{
    if (stopFling) {
        flingRunning = false;
        return;
    }
    // The decay works on the full value, and only the numbers that are sent get truncated, so the
    // speed falls evenly.
    velocity *= kFlingDecay;
    const double factor = peerPlatform() == "Linux" ? kLinuxPeerFactor : 1.0;
    const auto x = static_cast<std::int64_t>(std::trunc(velocity.x() * factor));
    const auto y = static_cast<std::int64_t>(std::trunc(velocity.y() * factor));
    if (x == 0 && y == 0) {
        flingRunning = false;
        return;
    }
    sendMouseMessage(helpers::trackpadMessage(x, y));
    scheduleFling(velocity);
}

void InputModel::waitLastFlingDone()
{
    if (flingRunning) {
        stopFling = true;
        flingTimer.cancel();
    }
}

void InputModel::handlePointerEvent(const std::string& type, QPointF offset)
{
    if (checkPeerControlProtection(offset.x(), offset.y())) {
        return;
    }
    QPointF at = offset;
    // A pan_update carries a step and not a position, so it isn't mapped to the display.
    if (type != "pan_update") {
        auto remote = handlePointerDevicePos("touch", true, type, offset.x(), offset.y());
        if (!remote) {
            return;
        }
        at = *remote;
    }
    if (isCamera()) {
        return;
    }
    sendPointerMessage(helpers::touchPanMessage(type, static_cast<std::int64_t>(std::trunc(at.x())),
                                                static_cast<std::int64_t>(std::trunc(at.y())), modifiers()));
}

Task<void> InputModel::updateTrackpadSpeed()
{
    const std::weak_ptr<FFI> weak = parent;
    auto stored = co_await callCore(m_instance, [this](auto& core) { return core.sessionGetTrackpadSpeed(sessionId); });
    if (weak.expired()) {
        co_return;
    }
    if (!stored) {
        log::warn(kLogTarget, "sessionGetTrackpadSpeed failed: " + stored.error().message);
        co_return;
    }
    std::int32_t speed = stored->value_or(100);
    // An out-of-range value becomes the default and not the nearest limit. The ratio set below is
    // what pans are multiplied by: 300 gives 3.0.
    if (speed < 10 || speed > 1000) {
        speed = 100;
    }
    trackpadSpeed = speed;
    trackpadSpeedRatio = speed / 100.0;
}

} // namespace ui
