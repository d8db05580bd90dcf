#pragma once

// The overlay a session page wraps its body in: the body, a middle layer that swallows every
// pointer event while blocked (a dialog or the chat window has the user's attention), and above
// it the overlay that holds the session's dialogs and floating windows.

#include <chat_model.h>
#include <overlay_host.h>
#include <overlay_key_state.h>

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace ui {

class FFI;

// The chat window's body for a chat model: the chat page.
using ChatBodyFactory = std::function<QWidget*(ChatModel& model)>;

class BlockableOverlayState : public OverlayKeyState,
                              public ChatOverlaySeam,
                              public std::enable_shared_from_this<BlockableOverlayState>
{
public:
    explicit BlockableOverlayState(UiInstance& instance);

    // A press on the blocked middle layer.
    std::function<void()> blockedClickHandler;

    void setMiddleBlocked(bool blocked) { middleBlocked.set(blocked); }
    // `listener` gets each new value of the flag while `context` lives.
    QMetaObject::Connection addMiddleBlockedListener(QObject* context, std::function<void(bool)> listener);

    // Binds this overlay to the session: its dialogs show here, the chat model's floating window
    // (a DraggableChatWindow around `chatBody`) lives here and drives the middle layer, and a
    // click on the blocked layer unblocks it.
    void applyFfi(FFI& ffi, ChatBodyFactory chatBody);

    bool insertAboveMiddle(QWidget* entry) override;
    void removeEntry(QWidget* entry) override;

private:
    UiInstance& m_instance;
};

// The layer between the body and the overlay; transparent for the mouse while unblocked.
class MiddleLayer : public QWidget
{
public:
    explicit MiddleLayer(QWidget* parent);
    void setState(std::shared_ptr<BlockableOverlayState> state);
    bool blocked() const { return m_state && m_state->middleBlocked.get(); }

protected:
    bool event(QEvent* event) override;

private:
    void follow();

    std::shared_ptr<BlockableOverlayState> m_state;
    QMetaObject::Connection m_listener;
};

class BlockableOverlay : public QWidget
{
public:
    BlockableOverlay(QWidget* child, std::shared_ptr<BlockableOverlayState> state, QWidget* parent = nullptr);

    // A fresh state (the page renews it on a rebuild): bound to this overlay, driving the layer.
    void setState(std::shared_ptr<BlockableOverlayState> state);
    const std::shared_ptr<BlockableOverlayState>& state() const { return m_state; }
    QWidget* child() const { return m_child; }
    MiddleLayer* middleLayer() const { return m_middle; }
    OverlayHost* overlay() const { return m_overlay; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_child;
    MiddleLayer* m_middle;
    OverlayHost* m_overlay;
    std::shared_ptr<BlockableOverlayState> m_state;
};

} // namespace ui
