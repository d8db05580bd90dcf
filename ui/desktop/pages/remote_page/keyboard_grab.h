#pragma once

// Whether a remote page holds the remote keyboard: on only while the page's window is focused,
// its tab is selected, the application is resumed, no dialog blocks the view, the pointer is
// over the image and the key region has the focus. Every change is told through enterOrLeave.
// After a full-screen change the grab comes back once the next frame is drawn, and only the
// newest change may bring it back (a token). QtCore only: the page injects its hooks.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

enum class AppLifecycleState
{
    resumed,
    inactive,
    hidden,
    paused,
    detached,
};

// The tokens of full-screen recoveries: at most one is pending, and only it may run.
class MacOSFullScreenFocusRecovery
{
public:
    int queue();
    bool consume(int token);
    void clear() { m_pendingToken.reset(); }
    std::optional<int> pendingToken() const { return m_pendingToken; }

private:
    int m_nextToken = 0;
    std::optional<int> m_pendingToken;
};

struct KeyboardGrabHooks
{
    // The input model's enterOrLeave.
    std::function<void(bool enter)> enterOrLeave;
    // The key region's focus: ask for it, take it away, and whether it has it.
    std::function<void()> requestFocus;
    std::function<void()> dropFocus;
    std::function<bool()> hasFocus;
    // Runs the step after the next frame is drawn and a zero timer after that.
    std::function<void(std::function<void()>)> afterFrame;
    // Runs the step as a posted task.
    std::function<void(std::function<void()>)> post;
    // The window-focused and full-screen flags of the window's state.
    std::function<bool()> windowFocused;
    std::function<void(bool)> setWindowFocused;
    std::function<bool()> fullscreen;
    std::function<void(bool)> setFullscreen;
    // Refreshes the keyboard input source and answers it.
    std::function<std::string()> refreshInputSource;
    // Relative mouse mode and its window-focus steps.
    std::function<bool()> relativeMouseMode;
    std::function<void()> onWindowFocus;
    std::function<void()> onWindowBlur;
    // A dialog or the chat window blocks the view.
    std::function<bool()> middleBlocked;
    // The page's tab is the selected one (true without a tab controller).
    std::function<bool()> isSelectedTab;
};

class KeyboardGrab
{
public:
    static constexpr const char* kUiInputSource = "Input source 2";

    KeyboardGrab(KeyboardGrabHooks hooks, std::optional<AppLifecycleState> lifecycle);
    KeyboardGrab(const KeyboardGrab&) = delete;
    KeyboardGrab& operator=(const KeyboardGrab&) = delete;

    // The events.
    void pointerEnterImage();
    void pointerLeaveImage();
    void pointerDownOnImage();
    void windowFocus();
    void windowBlur();
    void windowMinimize();
    void enterFullScreen();
    void leaveFullScreen();
    void tabStateChanged();
    void lifecycleChanged(AppLifecycleState state);
    // The key region's focus changed.
    void focusChanged();
    // Gives the grab up for good (a tab moved to another window, or the page closing its
    // session).
    void releaseRemoteInput();

    void sync(bool allowInactiveLifecycle = false, bool reassert = false);

    bool grabEntered() const { return m_grabEntered; }
    bool grabSuspended() const { return m_grabSuspended; }
    bool windowBlurred() const { return m_windowBlurred; }
    bool pointerInImage() const { return m_pointerInImage; }
    bool inputReleased() const { return m_inputReleased; }
    std::optional<AppLifecycleState> lifecycle() const { return m_appLifecycle; }
    const MacOSFullScreenFocusRecovery& recovery() const { return m_recovery; }
    // Pointer down anywhere while blurred clears the flag (the page logs it).
    void clearWindowBlurred() { m_windowBlurred = false; }
    void setPointerInImage(bool in) { m_pointerInImage = in; }
    bool contextActive() const;

private:
    void queueAfterFullScreen(bool allowHiddenLifecycle = false);
    void scheduleAfterFullScreen(int token, bool allowHiddenLifecycle = false);
    void restoreAfterFullScreen(bool allowHiddenLifecycle, int token);
    void leaveIfEntered();

    KeyboardGrabHooks m_hooks;
    std::optional<AppLifecycleState> m_appLifecycle;
    bool m_windowBlurred = false;
    bool m_grabSuspended = false;
    bool m_grabEntered = false;
    bool m_inputReleased = false;
    bool m_focusRequestAllowsInactive = false;
    bool m_pointerInImage = false;
    MacOSFullScreenFocusRecovery m_recovery;
    // Deferred steps run only while the grab lives.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ui
