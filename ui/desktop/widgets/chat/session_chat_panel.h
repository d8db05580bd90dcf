#pragma once

// The chat panel of one outgoing session, which the remote page shows kWidth wide at the right
// edge of the session view: a rounded card with a "Chat" header and its close button over the
// session's VarnoChatView. After its first paint it makes the session's own conversation (the
// peer id, the client-mode id) current once, unless it is already; one chosen later stays.

#include "varno_chat_view.h"

#include <chat_input_bar.h>
#include <ffi.h>

#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>

namespace ui {

class SessionChatPanel : public QWidget
{
public:
    static constexpr int kWidth = 360;
    static constexpr int kRadius = 12;

    SessionChatPanel(std::shared_ptr<FFI> root, std::function<void()> onClose, QWidget* parent = nullptr);

    VarnoChatView& chatView() const { return *m_view; }
    ChatGlyphButton& closeButton() const { return *m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ChatModel& chat() const { return m_root->chatModel; }
    void selectSessionConversation();
    void applyTheme();
    void applyTexts();

    std::shared_ptr<FFI> m_root;
    std::function<void()> m_onClose;
    QLabel* m_title;
    ChatGlyphButton* m_close;
    VarnoChatView* m_view;
    bool m_painted = false;
};

} // namespace ui
