#pragma once

// The message list: one QListView over a ChatMessageList, painted by a ChatBubbleDelegate, the
// newest message at the bottom. A new message scrolls the view down when it was at the bottom
// (or is the user's own); older messages join when the view reaches the top. A press on a row
// gives that row, and only that one, a plain-text selectable label as its persistent editor, so
// its text can be dragged over, selected by keyboard and copied. Without rows it shows its empty
// text, when it has one.

#include "chat_bubble_delegate.h"
#include "chat_message_list.h"

#include <QListView>
#include <QPersistentModelIndex>

namespace ui {

class ChatListView : public QListView
{
    Q_OBJECT

public:
    ChatListView(ChatMessageList* messages, ChatBubbleDelegate* delegate, QWidget* parent = nullptr);

    ChatMessageList* messages() const { return m_messages; }
    ChatBubbleDelegate* bubbles() const { return m_delegate; }
    void setEmptyState(const QString& text, const QFont& font, const QColor& color);
    const QString& emptyText() const { return m_emptyText; }
    // The row holding the selectable editor; invalid for none.
    QModelIndex editedIndex() const { return m_edited; }
    bool atBottom() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    // Named apart from QAbstractItemView's edit and closeEditor, which they would hide.
    void openRowEditor(const QModelIndex& index);
    void closeRowEditor();
    // Sends the pointer event to the editor's label, in its coordinates; false when outside it.
    bool forward(QMouseEvent* event);
    void showOlderIfAtTop();
    void followRange();

    ChatMessageList* m_messages;
    ChatBubbleDelegate* m_delegate;
    QPersistentModelIndex m_edited;
    // A press went to the editor: its moves and release follow it there.
    bool m_forwarding = false;
    // The view follows the bottom while it is there: a new row or a taller layout keeps it there.
    bool m_atBottom = true;
    QString m_emptyText;
    QFont m_emptyFont;
    QColor m_emptyColor;
};

} // namespace ui
