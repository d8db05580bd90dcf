#pragma once

// A floating box at a stored position over its parent (the page's overlay): dragging its handle
// moves it within the parent's edges, and with the screen-size check it is kept on screen when
// the parent shrinks. The chat window and the mobile action bar are built on it.

#include "draggable_positions.h"

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

class ChatModel;

class Draggable : public QWidget
{
public:
    Draggable(DraggableKeyPosition& position, QSizeF size, bool checkScreenSize, ChatModel* chatModel,
              QWidget* parent = nullptr);

    void setContent(QWidget* content);
    // A drag of the handle by `delta`: clamped to the parent, stored after 500 ms, and told to the
    // chat model when there is one.
    void panBy(QPointF delta);
    DraggableKeyPosition& position() const { return m_position; }
    // The parent's size; the box's own when it has none yet.
    QSizeF viewSize() const;
    // Moves to the position, kept on screen first with the screen-size check.
    void place();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DraggableKeyPosition& m_position;
    QSizeF m_size;
    bool m_checkScreenSize;
    QPointer<ChatModel> m_chatModel;
    QPointer<QWidget> m_watchedParent;
};

// Turns mouse drags on a widget into pan deltas (the chat window's bar, the whole mobile bar).
class PanHandle : public QWidget
{
public:
    PanHandle(std::function<void(QPointF delta)> onPanUpdate, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(QPointF)> m_onPanUpdate;
    std::optional<QPointF> m_last;
};

// The chat window's header: its content, dragged by pan updates; 56 high, as wide as given.
class CustomAppBar : public PanHandle
{
public:
    CustomAppBar(std::function<void(QPointF delta)> onPanUpdate, QWidget* content, QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

} // namespace ui
