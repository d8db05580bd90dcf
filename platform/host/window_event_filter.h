#pragma once

// Turns a top-level widget's Qt events into window events, and holds back a close while
// prevent-close is on (the listeners still hear "close" and decide). One filter per widget: the
// multi-window facility and the main-window control of the same window share it, so each event
// is heard once and prevent-close has one value.

#include "window_listeners.h"

#include <QObject>

#include <functional>
#include <utility>

class QWidget;

namespace host {

class WindowEventFilter : public QObject
{
    Q_OBJECT

public:
    // The widget's filter, made on first use; it lives as the widget's child.
    static WindowEventFilter* of(QWidget* window);

    ListenerHandle addListener(WindowListener listener) { return m_listeners.add(std::move(listener)); }
    void setPreventClose(bool on) { m_preventClose = on; }
    // Called when the window is shown (the host's first-show hook).
    void setOnShown(std::function<void(QWidget*)> onShown) { m_onShown = std::move(onShown); }
    bool preventClose() const { return m_preventClose; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowEventFilter(QWidget* window);

    QWidget* m_window;
    WindowListeners m_listeners;
    bool m_preventClose = false;
    std::function<void(QWidget*)> m_onShown;
};

} // namespace host
