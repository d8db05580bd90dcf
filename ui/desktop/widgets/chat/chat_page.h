#pragma once

// The body of a session's floating chat window: the chat component over the model's current
// conversation on the scaffold background with 8 free below. Bubbles at most 70 % of the width,
// own ones in the accent colour and others in blue-grey, white text, times as H:mm, a date line
// before each day's first message; the hint "Write a message" and the send glyph in the accent.

#include <chat_model.h>
#include <chat_view.h>
#include <ui_instance.h>

#include <QColor>
#include <QWidget>

namespace ui {

class ChatModelBinding;

class ChatPage : public QWidget
{
public:
    static constexpr QRgb kAccent = 0xFF2F628C;
    static constexpr QRgb kBlueGrey = 0xFF607D8B;
    static constexpr double kBubbleWidthFraction = 0.7;

    ChatPage(UiInstance& instance, ChatModel& chatModel, QWidget* parent = nullptr);

    ChatModel& chatModel() const { return m_model; }
    ChatView& chat() const { return *m_chat; }
    // The component's send: the trimmed text, when there is one, to the model; an empty field.
    void send();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();
    void applyTexts();

    UiInstance& m_instance;
    ChatModel& m_model;
    ChatView* m_chat;
    ChatModelBinding* m_binding;
};

} // namespace ui
