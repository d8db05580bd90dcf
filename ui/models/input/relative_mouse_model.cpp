/*
 * Turns pointer motion into relative move messages for the peer while the mode is on. Switching on
 * is asynchronous: each request gets a number, the host's lock is awaited, and the mode starts
 * only if that number is still current; switching off raises the number, returns the lock and
 * clears the state. With the lock held, host deltas go out at once. Otherwise local moves pass
 * through an accumulator and pending sums to a timed flush, after which the pointer may be moved
 * back to the centre. Models sharing a registry also share the record of who holds the lock.
 */
#include "relative_mouse_model.h"

#include "state_global.h"

#include <host_calls.h>
#include <platform_ffi.h>
#include <toasts.h>
#include <translate_options.h>
#include <ui_instance.h>
#include <ui_log.h>

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ui {

struct NativeRelativeMouse
{
    // Not owning: the destructor clears it, so a later host delta cannot reach a destroyed model.
    RelativeMouseModel* holder = nullptr;
    bool handlerInstalled = false;
};

namespace {

constexpr std::string_view kLogTarget = "ui::input";

// Gives nothing for a non-object, a missing key or a floating-point number, so 3 is accepted and
// 3.0 is not.
std::optional<std::int64_t> integerMember(const host::Json& map, const char* key)
{
    if (!map.is_object()) {
        return std::nullopt;
    }
    auto it = map.find(key);
    if (it == map.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return it->get<std::int64_t>();
}

// Takes one button at a time: a combined mask such as 3, left and right together, gives nothing
// and the caller drops the event.
std::optional<helpers::MouseButtons> buttonOfMask(std::int64_t mask)
{
    switch (mask) {
    case 1:
        return helpers::MouseButtons::left;
    case 2:
        return helpers::MouseButtons::right;
    case 4:
        return helpers::MouseButtons::wheel;
    case 8:
        return helpers::MouseButtons::back;
    case 16:
        return helpers::MouseButtons::forward;
    default:
        return std::nullopt;
    }
}

} // namespace

RelativeMouseModel::RelativeMouseModel(UiInstance& instance, const bridge::SessionId& sessionId, Rx<bool>& enabled,
                                       RelativeMouseAccess access)
    : sessionId(sessionId)
    , enabled(enabled)
    , m_instance(instance)
    , m_native(instance.registry().find<NativeRelativeMouse>("relative-mouse"))
    , m_access(std::move(access))
{
    if (!m_native) {
        m_native = instance.registry().put<NativeRelativeMouse>("relative-mouse",
                                                                std::make_shared<NativeRelativeMouse>(), true);
    }
}

// Tells neither the peer nor the host anything; that is the work of dispose. The holder is cleared
// only when it is this model, so another model's lock survives.
RelativeMouseModel::~RelativeMouseModel()
{
    *m_alive = false;
    flushTimer.cancel();
    if (auto state = m_instance.registry().find<NativeRelativeMouse>("relative-mouse");
        state && state->holder == this) {
        state->holder = nullptr;
    }
}

bool RelativeMouseModel::isHolder() const
{
    return m_native->holder == this;
}

bool RelativeMouseModel::isSupported() const
{
    const std::string version = m_access.peerVersion();
    return m_access.peerPlatform() != "Linux" && !version.empty() && versionCmp(m_instance, version, "1.4.5") >= 0;
}

// --- Sending.

bool RelativeMouseModel::maySend(bool bypassKeyboardPerm) const
{
    // The bypass lifts only the keyboard permission; a camera session is refused either way.
    return (bypassKeyboardPerm || m_access.keyboardPerm()) && !m_access.isCamera();
}

void RelativeMouseModel::sendFailed(const std::string& error, bool disableOnError)
{
    log::warn(kLogTarget, "[RelMouse] Error sending mouse message: " + error);
    // The messages that disable itself sends pass false here, so a failure among them cannot start
    // another switch-off.
    if (disableOnError && enabled.get()) {
        disable();
    }
}

Task<RelativeMouseModel::Sent> RelativeMouseModel::send(std::string message, bool bypassKeyboardPerm,
                                                        bool disableOnError)
{
    if (!maySend(bypassKeyboardPerm)) {
        // Not ok with an empty error means the send was not permitted; a failed call brings the
        // core's message instead. The enable marker relies on this to log only real failures.
        co_return Sent{};
    }
    auto sent = co_await callCore(m_instance, [&](auto& core) { return core.sessionSendMouse(sessionId, message); });
    if (sent) {
        co_return Sent{true, {}};
    }
    sendFailed(sent.error().message, disableOnError);
    co_return Sent{false, sent.error().message};
}

void RelativeMouseModel::sendDetached(std::string message, bool bypassKeyboardPerm, bool disableOnError)
{
    if (!maySend(bypassKeyboardPerm)) {
        return;
    }
    bridge::TarnwickImpl* core = platformFFI(m_instance).core();
    if (!core) {
        sendFailed(coreUnavailable().message, disableOnError);
        return;
    }
    auto started = core->sessionSendMouse(sessionId, message);
    if (!started) {
        sendFailed(started.error().message, disableOnError);
        return;
    }
    // A reply that is there already is looked at now, a later one on the scheduler, as a task
    // awaiting it would.
    if (const auto outcome = started->peek()) {
        if (!*outcome) {
            sendFailed(outcome->error().message, disableOnError);
        }
        return;
    }
    // The reply may come after the model is gone, so the callback touches no member. The alive
    // flag is shared and is tested inside the posted task, immediately before the model is used.
    started->then([alive = m_alive, scheduler = &m_instance.scheduler(), disableOnError,
                   this](const bridge::Pending<void>::Outcome& outcome) {
        if (outcome) {
            return;
        }
        scheduler->post([alive, disableOnError, this, error = outcome.error().message] {
            if (*alive) {
                sendFailed(error, disableOnError);
            }
        });
    });
}

// --- Switching on and off.

bool RelativeMouseModel::setRelativeMouseMode(bool enable)
{
    if (!enable) {
        disable();
        return true;
    }
    if (!m_access.keyboardPerm() || m_access.isCamera()) {
        return false;
    }
    // Unset until the first size report, and again after dispose.
    if (!imageSize) {
        showToast(m_instance, translate(m_instance, "rel-mouse-not-ready-tip"));
        return false;
    }
    if (!isSupported()) {
        showToast(m_instance, translate(m_instance, "rel-mouse-not-supported-peer-tip"));
        return false;
    }
    // A request makes both numbers equal, while a switch-off raises only enableGeneration. That
    // difference is how enable later tells the two cases apart.
    m_lastRequest = ++enableGeneration;
    m_tasks.spawn(this->enable(m_lastRequest), "relative mouse mode on");
    return true;
}

Task<void> RelativeMouseModel::enable(std::int64_t generation)
{
    const bool granted = co_await lockHost();
    // Request 1 followed by a switch-off leaves the generation at 2 and the last request at 1, so
    // the late grant is released. Requests 1 and 2 in a row leave both at 2, so the grant of 1 is
    // kept for request 2.
    if (generation != enableGeneration) {
        // A newer request still waiting for its answer takes the lock over; after a switch-off
        // the pointer is given back at once.
        const bool newerRequestWaiting = m_lastRequest == enableGeneration;
        if (granted && !newerRequestWaiting) {
            releaseHost();
        }
        co_return;
    }
    if (!granted) {
        // An earlier grant may have been kept for this request, which the host has now refused;
        // with the mode off, nobody else would return it. A mode that is already on keeps its
        // lock.
        if (isHolder() && !enabled.get()) {
            releaseHost();
        }
        co_return;
    }
    complete();
}

Task<bool> RelativeMouseModel::lockHost()
{
    // Has to be in place before the host can start reporting motion.
    installHostHandler();
    if (m_native->holder && m_native->holder != this) {
        log::warn(kLogTarget, "[RelMouse] Another model already has native relative mouse mode active");
        co_return false;
    }
    try {
        const nlohmann::ordered_json answer = co_await callHost(m_instance, "enableNativeRelativeMouseMode", nullptr);
        // Any answer other than a boolean true is a refusal, and so is an exception.
        if (answer.is_boolean() && answer.get<bool>()) {
            m_native->holder = this;
            co_return true;
        }
    } catch (const std::exception& e) {
        log::warn(kLogTarget, std::string("[RelMouse] Failed to enable native relative mouse mode: ") + e.what());
    }
    co_return false;
}

void RelativeMouseModel::releaseHost()
{
    if (!isHolder()) {
        return;
    }
    // Cleared before the host is asked, so deltas still arriving in the meantime are dropped by
    // the handler.
    m_native->holder = nullptr;
    // Runs on the instance and captures nothing of the model, so the release does not depend on
    // the model's lifetime.
    m_instance.spawn(
        [](UiInstance& instance) -> Task<void> {
            try {
                (void)co_await callHost(instance, "disableNativeRelativeMouseMode", nullptr);
            } catch (const std::exception& e) {
                log::warn(kLogTarget,
                          std::string("[RelMouse] Failed to disable native relative mouse mode: ") + e.what());
            }
        }(m_instance),
        "relative mouse release");
}

void RelativeMouseModel::complete()
{
    enabled.set(true);
    showToast(m_instance, translate(m_instance, "rel-mouse-exit-{Cmd+G}-tip"), QPointF(0, 0));
    m_tasks.spawn(
        [](RelativeMouseModel& model, std::string marker) -> Task<void> {
            // A marker that fails is logged and leaves the mode on.
            const Sent sent = co_await model.send(std::move(marker), false, false);
            if (!sent.ok && !sent.error.empty()) {
                log::warn(kLogTarget, "[RelMouse] Failed to send enable marker: " + sent.error);
            }
        }(*this, helpers::relativeMouseModeMarker(true, m_access.modifiers())),
        "relative mouse marker");
}

// Runs in full even when the mode is already off, because it also has to invalidate a request that
// is still waiting for the host.
void RelativeMouseModel::disable()
{
    // A grant still on its way is given back when it arrives.
    ++enableGeneration;
    // Bypasses the keyboard permission so that the peer learns of the switch-off even after the
    // permission was withdrawn.
    sendDetached(helpers::relativeMouseModeMarker(false, m_access.modifiers()), true, false);
    releaseHost();
    reset();
    enabled.set(false);
    // Called last, so the callback finds the mode off and its state cleared.
    if (onDisabled) {
        onDisabled();
    }
}

// Whole pixels still waiting for the timer are sent rather than lost, while what remains in the
// accumulator is discarded. imageSize is kept, so the mode can be switched on again without a new
// size report.
void RelativeMouseModel::reset()
{
    flushTimer.cancel();
    if (pendingDx != 0 || pendingDy != 0) {
        sendDetached(helpers::relativeMoveMessage(pendingDx, pendingDy, m_access.modifiers()), false, false);
        pendingDx = 0;
        pendingDy = 0;
    }
    accumulator = {};
    imageCenter.reset();
    lockCenter.reset();
    regionTopLeft.reset();
    lastLocalPosition.reset();
    skipNextMove = false;
    m_access.setPointerInside(false);
}

void RelativeMouseModel::dispose()
{
    if (disposed) {
        return;
    }
    // Set before disable, so a dispose called from onDisabled returns at once.
    disposed = true;
    disable();
    imageSize.reset();
    // Dropped only after disable, which still calls it one last time.
    onDisabled = nullptr;
}

// --- Motion.

void RelativeMouseModel::installHostHandler()
{
    if (m_native->handlerInstalled) {
        return;
    }
    m_native->handlerInstalled = true;
    // Holds the shared record instead of a model, so one handler serves whichever model has the
    // lock at the time.
    m_instance.hostChannel().setIncomingHandler(
        [state = m_native](const std::string& method, const host::Json& argument) {
            if (method != "onMouseDelta") {
                return;
            }
            const auto dx = integerMember(argument, "dx");
            const auto dy = integerMember(argument, "dy");
            if (state->holder && dx && dy) {
                state->holder->onHostDelta(*dx, *dy);
            }
        });
}

void RelativeMouseModel::onHostDelta(std::int64_t dx, std::int64_t dy)
{
    // A model can hold the lock while its mode is not on; motion arriving then is dropped.
    if (!enabled.get()) {
        return;
    }
    sendDetached(helpers::relativeMoveMessage(dx, dy, m_access.modifiers()));
}

bool RelativeMouseModel::handleRelativeMouseMove(QPointF localPosition)
{
    if (!enabled.get()) {
        return false;
    }
    // The motion already comes through onHostDelta, so measuring it here too would count it twice.
    // The move is still consumed.
    if (isHolder()) {
        return true;
    }
    engageLock();
    // engageLock switches the mode off when no centre can be found.
    if (!enabled.get()) {
        return true;
    }
    // Moving the pointer back shows up as a local move as well. Measured, it would send the peer a
    // jump against the user's motion.
    if (skipNextMove) {
        skipNextMove = false;
        lastLocalPosition = localPosition;
        return true;
    }
    const std::optional<QPointF> last = lastLocalPosition;
    lastLocalPosition = localPosition;
    if (last && localPosition != *last) {
        collect(localPosition - *last);
    }
    return true;
}

// An accumulator of 0.4 plus a delta of 0.8 makes 1.2: 1 is returned and 0.2 stays. Truncation
// goes toward zero, so -1.2 gives -1. A sum of 12500 returns 10000 and leaves 2500 for the next
// call.
RelativeMouseDelta RelativeMouseModel::take(RelativeMouseAccumulator& accumulator, QPointF delta)
{
    accumulator.x += delta.x();
    accumulator.y += delta.y();
    const auto whole = [](double sum) {
        return static_cast<std::int64_t>(std::clamp(std::trunc(sum), double(-kMaxDelta), double(kMaxDelta)));
    };
    const RelativeMouseDelta out{whole(accumulator.x), whole(accumulator.y)};
    accumulator.x -= double(out.x);
    accumulator.y -= double(out.y);
    return out;
}

void RelativeMouseModel::collect(QPointF delta)
{
    const RelativeMouseDelta whole = take(accumulator, delta);
    if (whole.x == 0 && whole.y == 0) {
        return;
    }
    pendingDx += whole.x;
    pendingDy += whole.y;
    // A running timer is not restarted, as steady motion would then put the flush off again and
    // again; later pixels simply join the pending sums.
    if (!flushTimer.active()) {
        flushTimer = m_instance.scheduler().singleShot(kFlushMs, [this] { flush(); });
    }
}

void RelativeMouseModel::flush()
{
    const std::int64_t dx = pendingDx;
    const std::int64_t dy = pendingDy;
    // Zeroed before the send starts, so motion arriving during the wait goes into the next
    // message.
    pendingDx = 0;
    pendingDy = 0;
    if (dx == 0 && dy == 0) {
        return;
    }
    m_tasks.spawn(
        [](RelativeMouseModel& model, std::string message) -> Task<void> {
            const Sent sent = co_await model.send(std::move(message));
            // Judged after the reply, by the position the pointer has reached by then.
            if (sent.ok && model.nearEdge()) {
                model.recenterMouse();
            }
        }(*this, helpers::relativeMoveMessage(dx, dy, m_access.modifiers())),
        "relative mouse flush");
}

// An 800 by 600 image gives 60. A smaller side of 100 would give 10 and is raised to 20; one of
// 1500 would give 150 and is cut to 100.
double RelativeMouseModel::edgeBand(QSizeF size)
{
    return std::clamp(std::min(size.width(), size.height()) * 0.1, 20.0, 100.0);
}

bool RelativeMouseModel::nearEdge() const
{
    if (!lastLocalPosition || !imageSize) {
        return false;
    }
    const double band = edgeBand(*imageSize);
    const QPointF p = *lastLocalPosition;
    return p.x() < band || p.y() < band || p.x() > imageSize->width() - band || p.y() > imageSize->height() - band;
}

void RelativeMouseModel::recenterMouse()
{
    if (recentering) {
        return;
    }
    // Allows one move-back at a time. Each return path of recenter must clear it, or later calls
    // would be ignored.
    recentering = true;
    m_tasks.spawn(recenter(), "relative mouse move-back");
}

Task<void> RelativeMouseModel::recenter()
{
    for (int attempt = 1; attempt <= kRecenterTries; ++attempt) {
        // Checked again on each attempt, since the mode, the pointer or the centre may have
        // changed during the delay.
        if (!enabled.get() || !m_access.pointerInside() || !lockCenter) {
            recentering = false;
            co_return;
        }
        const int x = static_cast<int>(std::trunc(lockCenter->x()));
        const int y = static_cast<int>(std::trunc(lockCenter->y()));
        auto moved = callCore(m_instance, [&](auto& core) { return core.mainSetCursorPosition(x, y); });
        if (moved && *moved) {
            skipNextMove = true;
            recentering = false;
            co_return;
        }
        // No wait follows the last attempt: three failures cost two delays, 200 ms in all, before
        // the mode is switched off.
        if (attempt < kRecenterTries) {
            co_await m_instance.delay(kRecenterRetryMs);
        }
    }
    recentering = false;
    disable();
    showToast(m_instance, translate(m_instance, "rel-mouse-lock-failed-tip"));
}

// --- The lock centre and the events of the window.

void RelativeMouseModel::engageLock()
{
    m_access.setPointerInside(true);
    // Moves the pointer only when a centre was missing; doing so on each event would pull it back
    // constantly.
    if (!imageCenter || !lockCenter) {
        updatePointerLockCenter();
        if (enabled.get()) {
            recenterMouse();
        }
    }
}

void RelativeMouseModel::updatePointerLockCenter()
{
    const auto off = [this] {
        // Without this test, a call while the mode is off would send the peer a switch-off marker.
        if (enabled.get()) {
            disable();
        }
    };
    const int windowId = stateGlobal(m_instance).windowId;
    // The main window's tab has no frame of its own to centre on.
    if (windowId < 0) {
        off();
        return;
    }
    auto frame = m_instance.host().multiWindow().frame(windowId);
    if (!frame || frame->width <= 0 || frame->height <= 0 || !imageSize) {
        off();
        return;
    }
    if (!m_instance.hasWindow()) {
        log::warn(kLogTarget, "[RelMouse] No view available for coordinate calculation");
        off();
        return;
    }
    imageCenter = QPointF(imageSize->width() / 2, imageSize->height() / 2);
    QWidget* view = m_instance.window();
    const double ratio = view->devicePixelRatioF();
    if (regionTopLeft && ratio > 0) {
        const double viewHeight = view->height() * ratio;
        // The title bar above the view is part of the frame, not of the view.
        const double titleBar = frame->height - viewHeight / ratio;
        // With the frame at (100, 50), a title bar of 30, the region at (0, 40) and an 800 by 600
        // image, the centre is (500, 420).
        lockCenter = QPointF(frame->x + regionTopLeft->x() + imageCenter->x(),
                             frame->y + titleBar + regionTopLeft->y() + imageCenter->y());
    } else {
        // Until a pointer event has given the region's corner, the middle of the frame stands in.
        lockCenter = QPointF(frame->x + frame->width / 2, frame->y + frame->height / 2);
    }
}

void RelativeMouseModel::sendRelativeMouseButton(const nlohmann::ordered_json& event)
{
    if (!enabled.get()) {
        return;
    }
    // A button may be the first event after switching on, so it prepares the centre just as a move
    // does.
    engageLock();
    if (!enabled.get()) {
        return;
    }
    const auto type = event.find("type");
    const std::string local = type != event.end() && type->is_string() ? type->get<std::string>() : "";
    const char* peerType = local == "mousedown" ? "down" : local == "mouseup" ? "up" : nullptr;
    const auto buttons = event.find("buttons");
    const auto button = buttons != event.end() && buttons->is_number_integer()
                            ? buttonOfMask(buttons->get<std::int64_t>())
                            : std::nullopt;
    if (!peerType || !button) {
        return;
    }
    sendDetached(helpers::tapMessage(peerType, *button, m_access.modifiers()));
}

bool RelativeMouseModel::handleKeyEvent(const KeyEvent& event, bool /*alt*/, bool command, bool /*ctrl*/)
{
    if (!m_access.keyboardPerm() || m_access.isCamera() || !enabled.get()) {
        return false;
    }
    if (event.kind == KeyEventKind::down && event.logicalKey == Qt::Key_G && command) {
        setRelativeMouseMode(false);
        return true;
    }
    return false;
}

void RelativeMouseModel::onEnterOrLeaveImage(bool enter)
{
    if (!enabled.get()) {
        return;
    }
    m_access.setPointerInside(enter);
    if (enter && !isHolder()) {
        updatePointerLockCenter();
        // The update may just have switched the mode off.
        if (enabled.get()) {
            recenterMouse();
        }
    }
}

void RelativeMouseModel::onWindowBlur()
{
    if (enabled.get()) {
        m_access.setPointerInside(false);
    }
}

void RelativeMouseModel::onWindowFocus()
{
    if (!enabled.get()) {
        return;
    }
    if (isHolder()) {
        // Focus does not show that the pointer is over the image; a later enter event sets the
        // flag again.
        m_access.setPointerInside(false);
        return;
    }
    if (!imageSize) {
        disable();
        return;
    }
    m_access.setPointerInside(false);
    // The window may have moved while it was out of focus, which would leave the old screen point
    // stale.
    updatePointerLockCenter();
}

void RelativeMouseModel::updateImageWidgetSize(QSizeF size)
{
    imageSize = size;
    if (enabled.get()) {
        imageCenter = QPointF(size.width() / 2, size.height() / 2);
    }
}

void RelativeMouseModel::updatePointerRegionTopLeftGlobal(const PointerEvent& event)
{
    // The same result comes from any point in the region: window position (250, 140) with local
    // position (50, 100) gives (200, 40).
    regionTopLeft = event.position - event.localPosition;
}

} // namespace ui
