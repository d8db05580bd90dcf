#pragma once

// Keeps a chat component in step with a ChatModel: the rows are the current conversation's
// messages (one appended row when the conversation gained one message, a reset when the
// conversation or its length changed otherwise), "own" is the model's own user, and the input
// field's text is the model's text controller, both ways.

#include <chat_model.h>
#include <chat_view.h>

#include <QObject>

#include <cstddef>

namespace ui {

class ChatModelBinding : public QObject
{
public:
    ChatModelBinding(ChatModel& model, ChatView& view);

    // Reads the model again; the model's notifications call it.
    void sync();

private:
    void syncText();

    ChatModel& m_model;
    ChatView& m_view;
    MessageKey m_key;
    const MessageBody* m_body = nullptr;
    std::size_t m_count = 0;
};

// The model's message as the component shows it.
ChatViewMessage toViewMessage(const ChatMessage& message);

} // namespace ui
