#pragma once

// Control of the process's own window (size, position, title bar, always on top, prevent close,
// window events), one per UI instance over its top-level widget.

#include "window_listeners.h"
#include "window_types.h"

#include <string>

namespace host {

enum class TitleBarStyle
{
    Normal,
    Hidden,
};

// The options applied before the first show, in the order of their fields.
struct WindowOptions
{
    std::optional<Rect> size; // width and height only
    bool center = false;
    std::optional<bool> alwaysOnTop;
    std::optional<std::uint32_t> backgroundArgb;
    bool skipTaskbar = false;
    TitleBarStyle titleBarStyle = TitleBarStyle::Normal;
};

class MainWindowControl
{
public:
    virtual ~MainWindowControl() = default;

    // Leaves full screen, unmaximizes, restores, then applies the options in order and calls `ready`.
    virtual void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> ready) = 0;
    virtual void setPreventClose(bool on) = 0;
    virtual bool isPreventClose() const = 0;
    virtual void minimize() = 0;
    virtual void restore() = 0;
    virtual bool isMinimized() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    virtual void focus() = 0;
    virtual void close() = 0;
    virtual void setOpacity(double opacity) = 0;
    virtual double opacity() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setResizable(bool on) = 0;
    virtual bool isResizable() const = 0;
    virtual void setSize(double width, double height) = 0;
    // Kept while the window is resizable; a fixed size overrides it.
    virtual void setMinimumSize(double width, double height) = 0;
    virtual void setPosition(double x, double y) = 0;
    virtual Rect bounds() const = 0;
    virtual void setBounds(Rect bounds) = 0;
    virtual void center() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual bool isMaximized() const = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setAlwaysOnTop(bool on) = 0;
    virtual bool isAlwaysOnTop() const = 0;
    virtual void setBackgroundColor(std::uint32_t argb) = 0;
    virtual void setMovable(bool on) = 0;
    // Starts moving the window with the pointer, as a press on its title bar would.
    virtual bool startDragging() = 0;
    // No dock or taskbar entry to hide here, and the title bar is the system's: recorded only.
    virtual void setSkipTaskbar(bool on) = 0;
    virtual void setTitleBarStyle(TitleBarStyle style) = 0;
    // Every listener hears the window's events until its handle is dropped. For window 0 these are
    // the multi-window facility's events of window 0: one filter, each event heard once.
    virtual ListenerHandle addListener(WindowListener listener) = 0;
};

} // namespace host
