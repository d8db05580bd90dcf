/*
 * Declares the main window's control, which forwards requests to a widget it does not own and
 * keeps the few settings the widget cannot give back. Size limits are shared between setResizable,
 * setSize and setMinimumSize through two fields, so a change to one of them must keep the others
 * in step.
 */
#pragma once

// Main-window control over the instance's top-level widget. It hears the widget's one event
// filter, which the multi-window facility shares when the widget is attached (window 0).

#include "main_window_control.h"
#include "window_event_filter.h"

#include <QPointer>
#include <QWidget>

namespace host {

class QtMainWindowControl final : public MainWindowControl
{
public:
    // An empty onShown leaves the hook already set on the shared filter in place.
    explicit QtMainWindowControl(QWidget* window, std::function<void(QWidget*)> onShown = {});
    ~QtMainWindowControl() override;

    void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> ready) override;
    void setPreventClose(bool on) override;
    bool isPreventClose() const override;
    void minimize() override;
    void restore() override;
    bool isMinimized() const override;
    void show() override;
    void hide() override;
    bool isVisible() const override;
    void focus() override;
    void close() override;
    void setOpacity(double opacity) override;
    double opacity() const override;
    void setTitle(const std::string& title) override;
    void setResizable(bool on) override;
    bool isResizable() const override;
    void setSize(double width, double height) override;
    void setMinimumSize(double width, double height) override;
    void setPosition(double x, double y) override;
    Rect bounds() const override;
    void setBounds(Rect bounds) override;
    void center() override;
    void maximize() override;
    void unmaximize() override;
    bool isMaximized() const override;
    void setFullScreen(bool on) override;
    bool isFullScreen() const override;
    void setAlwaysOnTop(bool on) override;
    bool isAlwaysOnTop() const override;
    void setBackgroundColor(std::uint32_t argb) override;
    void setMovable(bool on) override;
    bool startDragging() override;
    void setSkipTaskbar(bool on) override;
    void setTitleBarStyle(TitleBarStyle style) override;
    ListenerHandle addListener(WindowListener listener) override;

    // What the neutral setters were asked, for tests and logs.
    bool skipTaskbar() const { return m_skipTaskbar; }
    TitleBarStyle titleBarStyle() const { return m_titleBarStyle; }
    bool movable() const { return m_movable; }

private:
    // Sets one window flag and keeps a visible window visible across the change.
    void setFlag(Qt::WindowType flag, bool on);

    // Both pointers turn null by themselves when their object is destroyed, so they are tested
    // before use in the calls that follow construction.
    QPointer<QWidget> m_window;
    QPointer<WindowEventFilter> m_filter;
    // False while the widget's size is fixed; setSize and setMinimumSize choose their path by it.
    bool m_resizable = true;
    // The last minimum asked for, held through a size lock, whose own limits overwrite the
    // widget's minimum.
    QSize m_minimumSize{0, 0};
    bool m_movable = true;
    bool m_skipTaskbar = false;
    TitleBarStyle m_titleBarStyle = TitleBarStyle::Normal;
};

} // namespace host
