#pragma once

// The floating chat window of a session: a 250 × 350 bordered frame at the window's stored chat
// position, dragged by its bar, with the chat page below. A press anywhere in it gives it the
// focus back (the middle layer blocks again).

#include "draggable.h"

#include <ui_instance.h>

#include <QPoint>
#include <QWidget>

namespace ui {

class ChatModel;

class DraggableChatWindow : public Draggable
{
public:
    static constexpr double kWidth = 250;
    static constexpr double kHeight = 350;
    static constexpr int kBarHeight = 38;

    // `chatInitPos` is the first place when the window has none stored; `body` is the chat page.
    DraggableChatWindow(UiInstance& instance, ChatModel& chatModel, QPoint chatInitPos, QWidget* body,
                        QWidget* parent = nullptr);

    QWidget* bar() const { return m_bar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchPresses(QObject* object);
    void followActive();

    ChatModel& m_chatModel;
    QWidget* m_bar = nullptr;
    QWidget* m_title = nullptr;
};

} // namespace ui
