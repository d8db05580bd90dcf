#pragma once

// The product's chat view over a ChatModel: the current conversation's bubbles (at most 260 wide,
// times as HH:mm) above an input row that sends only while the session is active; "Session
// ended" otherwise, with the messages left in view. Used by SessionChatPanel and by the
// connection manager's dock panel, which shows it kDockPanelSize.

#include <chat_model.h>
#include <chat_view.h>
#include <ui_instance.h>

#include <QSize>
#include <QWidget>

namespace ui {

class ChatModelBinding;

class VarnoChatView : public QWidget
{
public:
    static constexpr int kBubbleMaxWidth = 260;
    static constexpr QSize kDockPanelSize{438, 360};

    VarnoChatView(UiInstance& instance, ChatModel& model, QWidget* parent = nullptr);

    ChatView& chat() const { return *m_chat; }
    // The send of the input row: the trimmed text as the own user's message, now; then an empty,
    // focused field. Nothing while the session has ended or for blanks, which stay in the field.
    void send();

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();
    void applyTexts();
    void followSessionActive();

    UiInstance& m_instance;
    ChatModel& m_model;
    ChatView* m_chat;
    ChatModelBinding* m_binding;
};

} // namespace ui
