#pragma once

// Turns a top-level widget's Qt events into window events, and holds back a close while
// prevent-close is on (the listener still hears "close" and decides).

#include "window_types.h"

#include <QObject>

#include <utility>
#include <vector>

namespace host {

class WindowEventFilter : public QObject
{
    Q_OBJECT

public:
    WindowEventFilter(QWidget* window, QObject* parent);

    void setListener(WindowListener listener) { m_listener = std::move(listener); }
    void addListener(WindowListener listener);
    void setPreventClose(bool on) { m_preventClose = on; }
    // Called when the window is shown (the host's first-show hook).
    void setOnShown(std::function<void(QWidget*)> onShown) { m_onShown = std::move(onShown); }
    bool preventClose() const { return m_preventClose; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void emitEvent(WindowEvent event);

    QWidget* m_window;
    WindowListener m_listener;
    std::vector<WindowListener> m_extra;
    bool m_preventClose = false;
    std::function<void(QWidget*)> m_onShown;
};

} // namespace host
