/*
 * Mirrors a ChatModel in a ChatView through signals. A model change leads to sync, which compares
 * the conversation with the key, body and count it showed last and picks nothing, an append or a
 * reset. Text goes both ways between the field and the model. The binding is a child of the view
 * and goes with it.
 */
#include "chat_model_binding.h"

namespace ui {

ChatViewMessage toViewMessage(const ChatMessage& message)
{
    return {QString::fromStdString(message.text), QString::fromStdString(message.author.id), message.createdAtMs};
}

ChatModelBinding::ChatModelBinding(ChatModel& model, ChatView& view)
    : QObject(&view)
    , m_model(model)
    , m_view(view)
{
    connect(&model, &RxBase::changed, this, [this] { sync(); });
    connect(&model.inputText, &RxBase::changed, this, [this] { syncText(); });
    connect(view.input()->field(), &QPlainTextEdit::textChanged, this,
            [this] { m_model.inputText.set(m_view.input()->field()->toPlainText()); });
    // The signals report later changes only, so the present state is read once here.
    sync();
    syncText();
}

void ChatModelBinding::sync()
{
    ChatMessageList& rows = *m_view.messages();
    rows.setCurrentUserId(QString::fromStdString(m_model.me.id));
    const MessageKey& key = m_model.currentKey();
    const MessageBody* body = m_model.conversation(key);
    const std::size_t count = body ? body->messages().size() : 0;
    const bool same = body == m_body && key.peerId == m_key.peerId && key.connId == m_key.connId;
    if (same && count == m_count) {
        return;
    }
    // The model keeps its newest message in front. Going from 4 messages to 5 appends that one;
    // going from 4 to 6 takes the reset below, which turns the order round.
    if (same && count == m_count + 1) {
        rows.append(toViewMessage(body->messages().front()));
    } else {
        std::vector<ChatViewMessage> oldestFirst;
        oldestFirst.reserve(count);
        if (body) {
            for (auto it = body->messages().rbegin(); it != body->messages().rend(); ++it) {
                oldestFirst.push_back(toViewMessage(*it));
            }
        }
        rows.setMessages(std::move(oldestFirst));
    }
    m_key = key;
    m_body = body;
    m_count = count;
}

void ChatModelBinding::syncText()
{
    QPlainTextEdit& field = *m_view.input()->field();
    const QString& text = m_model.inputText.get();
    // Typing sets the model's text, which calls back here. Without this test the field would be
    // set again and the cursor would jump to the end on each key.
    if (field.toPlainText() != text) {
        field.setPlainText(text);
        field.moveCursor(QTextCursor::End);
    }
}

} // namespace ui
