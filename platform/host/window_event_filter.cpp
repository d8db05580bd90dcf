/*
 * Hears one window's Qt events before the window handles them and passes them to m_listeners as
 * window events. Everything goes on to the window except a close held back by m_preventClose.
 * Showing the window calls the m_onShown hook instead of the listeners, and state changes are told
 * apart by comparing old and new flags.
 */
#include "window_event_filter.h"

#include <QCloseEvent>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace host {

WindowEventFilter::WindowEventFilter(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

WindowEventFilter* WindowEventFilter::of(QWidget* window)
{
    // The filter is a child of its window, so this search finds the one made earlier; with deeper
    // children included, a nested widget's filter could be taken for it.
    if (auto* existing = window->findChild<WindowEventFilter*>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new WindowEventFilter(window);
}

bool WindowEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Close:
        m_listeners.deliver(WindowEvent::Close);
        // Read after the listeners ran, so one of them can still change the flag for this very
        // close.
        if (m_preventClose) {
            event->ignore();
            return true;
        }
        return false;
    case QEvent::Show:
        if (m_onShown) {
            m_onShown(m_window);
        }
        return false;
    case QEvent::WindowActivate:
        m_listeners.deliver(WindowEvent::Focus);
        return false;
    case QEvent::WindowDeactivate:
        m_listeners.deliver(WindowEvent::Blur);
        return false;
    case QEvent::Move:
        m_listeners.deliver(WindowEvent::Moved);
        return false;
    case QEvent::Resize:
        m_listeners.deliver(WindowEvent::Resized);
        return false;
    case QEvent::WindowStateChange: {
        // The event carries only the old state. Each flag is compared alone, so full screen to
        // maximised gives LeaveFullScreen, then Maximize.
        const auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        const auto now = m_window->windowState();
        if ((now & Qt::WindowFullScreen) && !(old & Qt::WindowFullScreen)) {
            m_listeners.deliver(WindowEvent::EnterFullScreen);
        } else if (!(now & Qt::WindowFullScreen) && (old & Qt::WindowFullScreen)) {
            m_listeners.deliver(WindowEvent::LeaveFullScreen);
        }
        if ((now & Qt::WindowMinimized) && !(old & Qt::WindowMinimized)) {
            m_listeners.deliver(WindowEvent::Minimize);
        } else if (!(now & Qt::WindowMinimized) && (old & Qt::WindowMinimized)) {
            m_listeners.deliver(WindowEvent::Restore);
        }
        if ((now & Qt::WindowMaximized) && !(old & Qt::WindowMaximized)) {
            m_listeners.deliver(WindowEvent::Maximize);
        } else if (!(now & Qt::WindowMaximized) && (old & Qt::WindowMaximized)) {
            m_listeners.deliver(WindowEvent::Unmaximize);
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace host
