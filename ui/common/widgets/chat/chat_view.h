#pragma once

// The chat component: the message list above the input bar. Its owner fills the messages, sets
// the styles and decides what a send does.

#include "chat_bubble_delegate.h"
#include "chat_input_bar.h"
#include "chat_list_view.h"
#include "chat_message_list.h"

#include <QWidget>

namespace ui {

class ChatView : public QWidget
{
    Q_OBJECT

public:
    ChatView(ChatBubbleStyle bubbles, ChatGlyphButtonStyle button, QWidget* parent = nullptr);

    ChatMessageList* messages() const { return m_messages; }
    ChatListView* list() const { return m_list; }
    ChatBubbleDelegate* bubbles() const { return m_delegate; }
    ChatInputBar* input() const { return m_input; }

private:
    ChatMessageList* m_messages;
    ChatBubbleDelegate* m_delegate;
    ChatListView* m_list;
    ChatInputBar* m_input;
};

} // namespace ui
