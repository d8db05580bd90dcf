/*
 * Stacks a session page's body, an event-swallowing middle layer and an overlay host, and ties
 * them to a shared state. The state's blocked flag drives the middle layer through a listener, and
 * the state reaches the overlay host only while bound to it by BlockableOverlay::setState.
 * applyFfi connects the session's dialogs and chat window to that state.
 */
#include "blockable_overlay.h"

#include "draggable_chat_window.h"

#include <dialog_manager.h>
#include <ffi.h>

#include <QEvent>
#include <QMouseEvent>
#include <QResizeEvent>

namespace ui {

BlockableOverlayState::BlockableOverlayState(UiInstance& instance)
    : OverlayKeyState(instance)
    , m_instance(instance)
{}

QMetaObject::Connection BlockableOverlayState::addMiddleBlockedListener(QObject* context,
                                                                        std::function<void(bool)> listener)
{
    // The connection ends when `context` is destroyed, or when the flag itself goes with this
    // state, so the captured `this` stays valid.
    return QObject::connect(&middleBlocked, &RxBase::changed, context,
                            [this, listener = std::move(listener)] { listener(middleBlocked.get()); });
}

void BlockableOverlayState::applyFfi(FFI& ffi, ChatBodyFactory chatBody)
{
    // The state must already be owned by a shared_ptr; otherwise shared_from_this throws.
    auto self = shared_from_this();
    ffi.dialogManager().setOverlayState(self);
    ffi.chatModel.setOverlayState(self);
    UiInstance& instance = m_instance;
    ffi.chatModel.chatWindowFactory = [&instance, chatBody = std::move(chatBody)](ChatModel& model, QPoint position,
                                                                                  QSize) -> QWidget* {
        return new DraggableChatWindow(instance, model, position, chatBody ? chatBody(model) : new QWidget());
    };
    // The handler is stored in the state itself, so a shared_ptr here would form a cycle and the
    // state would never be freed.
    std::weak_ptr<BlockableOverlayState> weak = self;
    blockedClickHandler = [weak] {
        if (auto state = weak.lock()) {
            state->setMiddleBlocked(false);
        }
    };
}

bool BlockableOverlayState::insertAboveMiddle(QWidget* entry)
{
    OverlayHost* overlay = key();
    // Without a bound overlay the entry is left untouched and stays with the caller.
    if (!overlay) {
        return false;
    }
    overlay->insertPositioned(entry);
    entry->show();
    return true;
}

void BlockableOverlayState::removeEntry(QWidget* entry)
{
    if (OverlayHost* overlay = key(); overlay && overlay->contains(entry)) {
        overlay->remove(entry);
    } else if (entry) {
        // An entry that is not in the bound overlay is deleted here, later, so it may still be
        // handling an event of its own.
        entry->deleteLater();
    }
}

MiddleLayer::MiddleLayer(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("blockableMiddleLayer");
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    follow();
}

void MiddleLayer::setState(std::shared_ptr<BlockableOverlayState> state)
{
    // The old state must stop driving this layer before the new one is followed.
    QObject::disconnect(m_listener);
    m_state = std::move(state);
    if (m_state) {
        m_listener = m_state->addMiddleBlockedListener(this, [this](bool) { follow(); });
    }
    follow();
}

void MiddleLayer::follow()
{
    // While unblocked, Qt's hit testing passes over this widget and the mouse reaches the body
    // below.
    setAttribute(Qt::WA_TransparentForMouseEvents, !blocked());
}

bool MiddleLayer::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The handler may unblock the layer, but this press is still accepted, so the click that
        // unblocks does not also act on the body.
        if (blocked() && m_state->blockedClickHandler) {
            m_state->blockedClickHandler();
        }
        event->accept();
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

BlockableOverlay::BlockableOverlay(QWidget* child, std::shared_ptr<BlockableOverlayState> state, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_middle(nullptr)
    , m_overlay(nullptr)
{
    setObjectName("blockableOverlay");
    if (m_child) {
        m_child->setParent(this);
    }
    // Later children lie on top, so creation order gives the stacking: body, middle layer,
    // overlay.
    m_middle = new MiddleLayer(this);
    m_overlay = new OverlayHost(this);
    setState(std::move(state));
}

void BlockableOverlay::setState(std::shared_ptr<BlockableOverlayState> state)
{
    // A replaced state is unbound first, so it no longer places entries in this overlay. Passing
    // the same state again skips this.
    if (m_state && m_state != state) {
        m_state->bind(nullptr);
    }
    m_state = std::move(state);
    if (m_state) {
        m_state->bind(m_overlay);
    }
    m_middle->setState(m_state);
}

void BlockableOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRect area(QPoint(), event->size());
    if (m_child) {
        m_child->setGeometry(area);
    }
    m_middle->setGeometry(area);
    // Raising both in this order restores the stacking on each resize.
    m_middle->raise();
    m_overlay->raise();
}

} // namespace ui
