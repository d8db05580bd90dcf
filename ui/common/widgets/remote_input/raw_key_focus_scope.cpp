/*
 * Turns the Qt key events of a focused widget into KeyEvents for one callback and reports focus
 * changes through another. The event() override claims would-be shortcuts first, so that they come
 * back as ordinary presses; presses and releases then meet in forward().
 */
#include "raw_key_focus_scope.h"

#include <input/qt_input_events.h>

#include <QKeyEvent>

namespace ui::remote_input {

RawKeyFocusScope::RawKeyFocusScope(KeyHandler onKey, FocusHandler onFocusChange, QWidget* parent)
    : QWidget(parent)
    , m_onKey(std::move(onKey))
    , m_onFocusChange(std::move(onFocusChange))
{
    setObjectName("rawKeyFocusScope");
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

bool RawKeyFocusScope::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key here instead of to a shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void RawKeyFocusScope::keyPressEvent(QKeyEvent* event)
{
    forward(*event);
}

void RawKeyFocusScope::keyReleaseEvent(QKeyEvent* event)
{
    forward(*event);
}

void RawKeyFocusScope::forward(QKeyEvent& event)
{
    if (auto converted = KeyEventFromQt(event); converted && m_onKey) {
        m_onKey(*converted);
    }
    // Accepted even when the key did not convert or no handler is set, because an ignored key
    // event would travel on to the parent widget.
    event.accept();
}

void RawKeyFocusScope::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (m_onFocusChange) {
        m_onFocusChange(true);
    }
}

void RawKeyFocusScope::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (m_onFocusChange) {
        m_onFocusChange(false);
    }
}

bool RawKeyFocusScope::focusNextPrevChild(bool)
{
    // False tells Qt that the focus did not move, so Tab goes on to keyPressEvent like other keys.
    return false;
}

} // namespace ui::remote_input
