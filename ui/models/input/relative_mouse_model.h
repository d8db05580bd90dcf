#pragma once

// Relative mouse mode of one session: motion goes to the peer as deltas ("move_relative"). The
// host locks the pointer and reports raw motion ("onMouseDelta"), forwarded at once; without the
// host's lock, local moves are measured, coalesced into one message per 16 ms and the pointer is
// moved back to the lock centre near the image's edge. One model per window holds the host's
// lock; only the latest request may switch the mode on. GUI thread.

#include "key_event.h"
#include "pointer_event.h"

#include <input_messages.h>
#include <rx.h>
#include <scheduler.h>
#include <session_id.h>
#include <task.h>

#include <nlohmann/json.hpp>

#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class UiInstance;
// The window's one holder of the host's pointer lock.
struct NativeRelativeMouse;

// Fractions of local motion not yet sent.
struct RelativeMouseAccumulator
{
    double x = 0;
    double y = 0;
};

struct RelativeMouseDelta
{
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// What the model reads of its session through the input model.
struct RelativeMouseAccess
{
    std::function<bool()> keyboardPerm;
    std::function<bool()> isCamera;
    std::function<std::string()> peerVersion;
    std::function<std::string()> peerPlatform;
    std::function<helpers::Modifiers()> modifiers;
    std::function<bool()> pointerInside;
    std::function<void(bool)> setPointerInside;
};

class RelativeMouseModel
{
public:
    // Deltas beyond this many pixels in one message are cut to it; the rest stays collected.
    static constexpr std::int64_t kMaxDelta = 10000;
    static constexpr std::int64_t kFlushMs = 16;
    static constexpr std::int64_t kRecenterRetryMs = 100;
    static constexpr int kRecenterTries = 3;

    RelativeMouseModel(UiInstance& instance, const bridge::SessionId& sessionId, Rx<bool>& enabled,
                       RelativeMouseAccess access);
    ~RelativeMouseModel();
    RelativeMouseModel(const RelativeMouseModel&) = delete;
    RelativeMouseModel& operator=(const RelativeMouseModel&) = delete;

    const bridge::SessionId sessionId;
    // Shared with the input model's relativeMouseModeEnabled.
    Rx<bool>& enabled;
    RelativeMouseAccumulator accumulator;
    // In the image area's own coordinates.
    std::optional<QPointF> imageCenter;
    // On the screen: where the pointer is moved back to.
    std::optional<QPointF> lockCenter;
    // The pointer region's top-left in the window.
    std::optional<QPointF> regionTopLeft;
    std::optional<QPointF> lastLocalPosition;
    bool recentering = false;
    // Raised by every request and every switch-off: a grant of an older one is released.
    std::int64_t enableGeneration = 0;
    std::int64_t pendingDx = 0;
    std::int64_t pendingDy = 0;
    TimerHandle flushTimer;
    // The image area on the screen, logical pixels.
    std::optional<QSizeF> imageSize;
    std::function<void()> onDisabled;
    // The next local move only re-bases lastLocalPosition: the pointer was moved back.
    bool skipNextMove = false;
    bool disposed = false;

    // Not a "Linux" peer, and a version of at least 1.4.5.
    bool isSupported() const;
    // True when the request was taken (the mode is on only once the host granted it); switching
    // off always is.
    bool setRelativeMouseMode(bool enable);
    // The exit short-cut (Super+G here); true when it consumed the event.
    bool handleKeyEvent(const KeyEvent& event, bool alt, bool command, bool ctrl);
    void onEnterOrLeaveImage(bool enter);
    // True when the mode took the move.
    bool handleRelativeMouseMove(QPointF localPosition);
    // {"type": "mousedown" | "mouseup", "buttons": mask}.
    void sendRelativeMouseButton(const nlohmann::ordered_json& event);
    void updatePointerRegionTopLeftGlobal(const PointerEvent& event);
    void updateImageWidgetSize(QSizeF size);
    // The screen point the pointer is moved back to; switches the mode off where none can be had.
    void updatePointerLockCenter();
    void onWindowBlur();
    void onWindowFocus();
    // A delta the host measured ("onMouseDelta").
    void onHostDelta(std::int64_t dx, std::int64_t dy);
    // The mode off for good; runs once.
    void dispose();

    // The edge band of an image size: 10 % of its smaller side, within 20..100 pixels.
    static double edgeBand(QSizeF size);
    // Adds a delta; the whole pixels to send now, each within ±kMaxDelta, taken out of it.
    static RelativeMouseDelta take(RelativeMouseAccumulator& accumulator, QPointF delta);

private:
    bool isHolder() const;
    struct Sent
    {
        bool ok = false;
        // The core's error when the call failed.
        std::string error;
    };
    // The senders of every message of the mode: `send` for the callers that wait for the reply,
    // `sendDetached` for the rest, the host's deltas among them, with no coroutine frame per
    // message and a reply looked at only when it failed.
    Task<Sent> send(std::string message, bool bypassKeyboardPerm = false, bool disableOnError = true);
    void sendDetached(std::string message, bool bypassKeyboardPerm = false, bool disableOnError = true);
    bool maySend(bool bypassKeyboardPerm) const;
    void sendFailed(const std::string& error, bool disableOnError);
    Task<void> enable(std::int64_t generation);
    Task<bool> lockHost();
    void releaseHost();
    void complete();
    // The switch-off after failures, and the user's.
    void disable();
    void reset();
    void collect(QPointF delta);
    void flush();
    bool nearEdge() const;
    void recenterMouse();
    Task<void> recenter();
    // Pointer inside, and a centre computed when there is none.
    void engageLock();
    void installHostHandler();

    UiInstance& m_instance;
    // Kept by the model: it may outlive the registry entry at the window's end.
    std::shared_ptr<NativeRelativeMouse> m_native;
    RelativeMouseAccess m_access;
    // The generation of the latest switch-on request.
    std::int64_t m_lastRequest = 0;
    TaskSet m_tasks;
    // False once the model is gone: a failed reply of sendDetached arriving later is dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ui
