/*
 * Stacks the list view above the input bar. The message list supplies the rows and the delegate
 * draws them.
 */
#include "chat_view.h"

#include <QVBoxLayout>

namespace ui {

// Members are initialized in declaration order, so the list view receives an existing message list
// and delegate.
ChatView::ChatView(ChatBubbleStyle bubbles, ChatGlyphButtonStyle button, QWidget* parent)
    : QWidget(parent)
    , m_messages(new ChatMessageList(this))
    , m_delegate(new ChatBubbleDelegate(std::move(bubbles), this))
    , m_list(new ChatListView(m_messages, m_delegate, this))
    , m_input(new ChatInputBar(std::move(button), this))
{
    setObjectName(QStringLiteral("chatView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_list, 1);
    column->addWidget(m_input);
}

} // namespace ui
