/*
 * Decides from window, tab, pointer, focus and lifecycle events whether the remote keyboard is
 * grabbed. Event methods set their flags first and then call sync, which compares the wanted state
 * with the last one told and asks for or drops the key region's focus. Without that focus an enter
 * takes two passes: sync requests it, and focusChanged calls sync again once it has arrived.
 * Full-screen changes go through a token and a step after the next frame, which restores the grab
 * only if its token is still pending.
 */
#include "keyboard_grab.h"

namespace ui {

int MacOSFullScreenFocusRecovery::queue()
{
    // A new token replaces the pending one, so the step queued for an earlier change finds a
    // mismatch and does nothing.
    m_pendingToken = ++m_nextToken;
    return m_nextToken;
}

bool MacOSFullScreenFocusRecovery::consume(int token)
{
    if (m_pendingToken != token) {
        return false;
    }
    m_pendingToken.reset();
    return true;
}

KeyboardGrab::KeyboardGrab(KeyboardGrabHooks hooks, std::optional<AppLifecycleState> lifecycle)
    : m_hooks(std::move(hooks))
    , m_appLifecycle(lifecycle)
{}

bool KeyboardGrab::contextActive() const
{
    return m_hooks.windowFocused() && !m_windowBlurred && m_hooks.isSelectedTab();
}

void KeyboardGrab::sync(bool allowInactiveLifecycle, bool reassert)
{
    const bool lifecycleAllows =
        allowInactiveLifecycle || !m_appLifecycle || *m_appLifecycle == AppLifecycleState::resumed;
    const bool wanted = lifecycleAllows && contextActive() && !m_inputReleased && !m_hooks.middleBlocked() &&
                        m_pointerInImage && !m_grabSuspended;
    const bool focused = m_hooks.hasFocus();
    const bool grab = wanted && focused;
    // With reassert an enter is sent again even if the grab is already on; a leave is sent only on
    // a change.
    if (grab != m_grabEntered || (grab && reassert)) {
        m_hooks.enterOrLeave(grab);
    }
    // Set before dropFocus below: if the hook reports the lost focus at once, focusChanged must
    // find the flag off or it would send a second leave.
    m_grabEntered = grab;
    if (!wanted) {
        m_focusRequestAllowsInactive = false;
        if (focused) {
            m_hooks.dropFocus();
        }
        return;
    }
    if (focused) {
        m_focusRequestAllowsInactive = false;
    } else {
        // Stored before the request because focusChanged may run inside it, and it reads this flag
        // to let the grab start while the application is not resumed.
        m_focusRequestAllowsInactive = allowInactiveLifecycle;
        // The grab follows in focusChanged when the focus arrives.
        m_hooks.requestFocus();
    }
}

void KeyboardGrab::leaveIfEntered()
{
    if (m_grabEntered) {
        m_hooks.enterOrLeave(false);
        m_grabEntered = false;
    }
}

void KeyboardGrab::focusChanged()
{
    if (m_hooks.hasFocus()) {
        const bool allowInactive = m_focusRequestAllowsInactive;
        m_focusRequestAllowsInactive = false;
        if (allowInactive && contextActive()) {
            m_grabSuspended = false;
        }
        sync(allowInactive);
        return;
    }
    leaveIfEntered();
    // The focus went elsewhere inside the active window and tab (a dialog, a text field).
    if (contextActive()) {
        // A focus that sync itself dropped on a pointer leave can end here too; the next pointer
        // enter or click lifts the suspension.
        m_grabSuspended = true;
    }
}

void KeyboardGrab::pointerEnterImage()
{
    m_pointerInImage = true;
    m_grabSuspended = false;
    m_hooks.refreshInputSource();
    sync(true, true);
}

void KeyboardGrab::pointerLeaveImage()
{
    m_pointerInImage = false;
    sync();
}

void KeyboardGrab::pointerDownOnImage()
{
    if (!m_hooks.windowFocused()) {
        m_hooks.setWindowFocused(true);
    }
    m_pointerInImage = true;
    m_grabSuspended = false;
    const std::string source = m_hooks.refreshInputSource();
    sync(true, source != kUiInputSource);
}

void KeyboardGrab::windowFocus()
{
    m_windowBlurred = false;
    m_hooks.refreshInputSource();
    m_hooks.setWindowFocused(true);
    const bool relative = m_hooks.relativeMouseMode();
    if (m_hooks.fullscreen() && !relative) {
        // Passing true lets the deferred step run while hidden and count the pointer as over the
        // image.
        queueAfterFullScreen(true);
    }
    if (relative) {
        if (!m_hooks.middleBlocked()) {
            m_pointerInImage = true;
            m_grabSuspended = false;
        }
        m_hooks.onWindowFocus();
    }
    sync(true, true);
}

void KeyboardGrab::windowBlur()
{
    m_windowBlurred = true;
    // Without a pending token, a frame step already scheduled will restore nothing.
    m_recovery.clear();
    m_grabSuspended = true;
    m_hooks.setWindowFocused(false);
    sync();
    if (m_hooks.relativeMouseMode()) {
        m_hooks.onWindowBlur();
    }
}

void KeyboardGrab::windowMinimize()
{
    m_recovery.clear();
    m_windowBlurred = true;
    m_pointerInImage = false;
    m_hooks.setWindowFocused(false);
    sync();
    if (m_hooks.relativeMouseMode()) {
        m_hooks.onWindowBlur();
    }
}

void KeyboardGrab::enterFullScreen()
{
    m_hooks.setFullscreen(true);
    queueAfterFullScreen();
}

void KeyboardGrab::leaveFullScreen()
{
    m_hooks.setFullscreen(false);
    queueAfterFullScreen();
}

void KeyboardGrab::tabStateChanged()
{
    if (m_hooks.isSelectedTab()) {
        std::weak_ptr<bool> alive = m_alive;
        m_hooks.post([this, alive] {
            if (alive.lock()) {
                sync(false, true);
            }
        });
        return;
    }
    m_recovery.clear();
    sync();
}

void KeyboardGrab::lifecycleChanged(AppLifecycleState state)
{
    if (m_appLifecycle == state) {
        return;
    }
    m_appLifecycle = state;
    if (state == AppLifecycleState::resumed) {
        sync(false, true);
    } else {
        // Only the grab is left and the focus stays, so resuming can enter again without a new
        // focus request.
        leaveIfEntered();
    }
    const auto pending = m_recovery.pendingToken();
    if (!pending) {
        return;
    }
    switch (state) {
    case AppLifecycleState::inactive:
    case AppLifecycleState::resumed:
        // An earlier step may still be waiting with the same token; whichever restores first
        // consumes it, and the other then finds no match.
        scheduleAfterFullScreen(*pending);
        break;
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
        m_recovery.clear();
        break;
    case AppLifecycleState::hidden:
        break;
    }
}

void KeyboardGrab::queueAfterFullScreen(bool allowHiddenLifecycle)
{
    const int token = m_recovery.queue();
    if (m_appLifecycle == AppLifecycleState::paused || m_appLifecycle == AppLifecycleState::detached) {
        m_recovery.clear();
        return;
    }
    scheduleAfterFullScreen(token, allowHiddenLifecycle);
}

void KeyboardGrab::scheduleAfterFullScreen(int token, bool allowHiddenLifecycle)
{
    std::weak_ptr<bool> alive = m_alive;
    m_hooks.afterFrame([this, alive, token, allowHiddenLifecycle] {
        if (alive.lock()) {
            restoreAfterFullScreen(allowHiddenLifecycle, token);
        }
    });
}

void KeyboardGrab::restoreAfterFullScreen(bool allowHiddenLifecycle, int token)
{
    if (m_recovery.pendingToken() != token) {
        return;
    }
    // Returning before consume keeps the token pending, so a later inactive or resumed state can
    // schedule the step again.
    if (!allowHiddenLifecycle && m_appLifecycle == AppLifecycleState::hidden) {
        return;
    }
    const bool active = contextActive();
    // After a window focus in full screen the pointer counts as over the image.
    const bool adopt = active && !m_pointerInImage && allowHiddenLifecycle && m_hooks.fullscreen();
    const bool go = active && !m_hooks.middleBlocked() && (m_pointerInImage || adopt);
    m_recovery.consume(token);
    if (!go) {
        return;
    }
    if (adopt) {
        m_pointerInImage = true;
    }
    m_grabSuspended = false;
    m_hooks.refreshInputSource();
    sync(true, true);
}

void KeyboardGrab::releaseRemoteInput()
{
    m_recovery.clear();
    m_focusRequestAllowsInactive = false;
    // Nothing in this class resets this flag, so from here on sync can no longer want the grab.
    m_inputReleased = true;
    m_grabSuspended = true;
    m_hooks.enterOrLeave(false);
    m_grabEntered = false;
    m_hooks.dropFocus();
}

} // namespace ui
