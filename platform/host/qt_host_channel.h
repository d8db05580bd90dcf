#pragma once

// The host channel and the toolbar-panel channel on Linux. Window calls act on the window's
// widget; the calls only a Mac can do answer neutrally and are recorded.

#include "host_channel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace host {

// "getHostPointer"'s answer: the pointer's offset from the window frame's centre, and "top" while
// the pointer is within 2 px of its screen's top edge.
inline constexpr int kPointerTopMargin = 2;
Json hostPointerReply(QPoint pointer, QRect frame, QRect screen);

struct RecordedCall
{
    std::string method;
    Json argument;
};

// On X11 "enableNativeRelativeMouseMode" locks the pointer to the window: the mouse is grabbed,
// the cursor blanked and the pointer put at the window's centre; each move then reports its
// distance from the centre as "onMouseDelta" {"dx", "dy"} and the pointer goes back there.
// "disableNativeRelativeMouseMode" (or the channel's end) ungrabs and restores the cursor. Without
// a pointer (offscreen) the lock answers false and both calls are recorded as neutral.
class QtHostChannel final : public MethodChannel
{
public:
    // `terminate` ends the process's event loop; the host passes its own.
    QtHostChannel(QWidget* window, std::function<void()> terminate);
    ~QtHostChannel() override;

    void invoke(const std::string& method, const Json& argument, Reply reply) override;
    void setIncomingHandler(IncomingHandler handler) override;

    // Delivers a call from the host side ("onMouseDelta").
    void deliverIncoming(const std::string& method, const Json& argument);
    const std::vector<RecordedCall>& neutralCalls() const { return m_neutral; }

    bool pointerLocked() const { return m_pointerLock != nullptr; }

private:
    class PointerLock;

    std::optional<Json> answer(const std::string& method, const Json& argument);

    QPointer<QWidget> m_window;
    std::function<void()> m_terminate;
    IncomingHandler m_incoming;
    std::vector<RecordedCall> m_neutral;
    std::unique_ptr<PointerLock> m_pointerLock;
};

// The toolbar panel beside the main window, on X11: "prepare" finds the panel's top-level by its
// title and makes it a frameless tool window that takes no focus; "show" sizes it and places it
// beside the main window's frame (right, or left when the screen has no room there), vertically
// centred and kept on the screen (over the window's edge when neither side has room), answering
// {"side", "top"} with the top in the main window's coordinates; "hide" hides it. While shown it
// follows the main window's moves and resizes and reports each new place as "placed". Where
// top-level windows cannot be placed (Wayland) "show" answers null, so the bar stays in its page.
// Other calls are recorded and answer null.
class QtToolbarPanelChannel final : public MethodChannel
{
public:
    explicit QtToolbarPanelChannel(QWidget* window);
    ~QtToolbarPanelChannel() override;

    void invoke(const std::string& method, const Json& argument, Reply reply) override;
    void setIncomingHandler(IncomingHandler handler) override;

    const std::vector<RecordedCall>& neutralCalls() const { return m_neutral; }

private:
    class Follower;

    std::optional<Json> answer(const std::string& method, const Json& argument);
    // Places the shown panel beside the main window; its placement map.
    Json place();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_panel;
    QSize m_size;
    std::unique_ptr<Follower> m_follower;
    IncomingHandler m_incoming;
    std::vector<RecordedCall> m_neutral;
};

} // namespace host
