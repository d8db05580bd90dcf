#include "window_event_filter.h"

#include <QCloseEvent>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace host {

WindowEventFilter::WindowEventFilter(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
    window->installEventFilter(this);
}

void WindowEventFilter::addListener(WindowListener listener)
{
    m_extra.push_back(std::move(listener));
}

void WindowEventFilter::emitEvent(WindowEvent event)
{
    if (m_listener) {
        m_listener(event);
    }
    // A listener may add another while it runs: iterate over a copy.
    auto extra = m_extra;
    for (auto& listener : extra) {
        listener(event);
    }
}

bool WindowEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Close:
        emitEvent(WindowEvent::Close);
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
        emitEvent(WindowEvent::Focus);
        return false;
    case QEvent::WindowDeactivate:
        emitEvent(WindowEvent::Blur);
        return false;
    case QEvent::Move:
        emitEvent(WindowEvent::Moved);
        return false;
    case QEvent::Resize:
        emitEvent(WindowEvent::Resized);
        return false;
    case QEvent::WindowStateChange: {
        const auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        const auto now = m_window->windowState();
        if ((now & Qt::WindowFullScreen) && !(old & Qt::WindowFullScreen)) {
            emitEvent(WindowEvent::EnterFullScreen);
        } else if (!(now & Qt::WindowFullScreen) && (old & Qt::WindowFullScreen)) {
            emitEvent(WindowEvent::LeaveFullScreen);
        }
        if ((now & Qt::WindowMinimized) && !(old & Qt::WindowMinimized)) {
            emitEvent(WindowEvent::Minimize);
        }
        if ((now & Qt::WindowMaximized) && !(old & Qt::WindowMaximized)) {
            emitEvent(WindowEvent::Maximize);
        } else if (!(now & Qt::WindowMaximized) && (old & Qt::WindowMaximized)) {
            emitEvent(WindowEvent::Unmaximize);
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace host
