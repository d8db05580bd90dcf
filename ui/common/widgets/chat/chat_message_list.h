#pragma once

// The messages of one conversation as list rows, oldest first, so the newest is the bottom row.
// Only the newest rows are announced to the view; older ones join a page at a time when the view
// scrolls up to them, so that a view of 10^4 messages lays out a few hundred rows at most.

#include "chat_view_message.h"

#include <QAbstractListModel>

#include <vector>

namespace ui {

class ChatMessageList : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        TextRole = Qt::DisplayRole,
        AuthorIdRole = Qt::UserRole + 1,
        CreatedAtRole,
        // The author is the current user.
        OwnRole,
        // The first message of its local day in the whole conversation.
        StartsDayRole,
        // The message's place in the whole conversation, oldest 0: stable while older rows join.
        SerialRole,
    };

    static constexpr int kPageSize = 200;

    using QAbstractListModel::QAbstractListModel;

    void setCurrentUserId(const QString& id);
    const QString& currentUserId() const { return m_currentUserId; }
    // Replaces the conversation, oldest first; the newest page is shown.
    void setMessages(std::vector<ChatViewMessage> oldestFirst);
    // A new newest message: one inserted row at the bottom.
    void append(ChatViewMessage message);
    // Every message of the conversation, shown or not.
    int total() const { return int(m_all.size()); }
    bool hasOlder() const { return m_first > 0; }
    // Shows up to one page of older messages above the shown ones.
    void showOlder();
    const ChatViewMessage& message(int row) const { return m_all[std::size_t(m_first + row)]; }
    bool isOwn(int row) const { return message(row).authorId == m_currentUserId; }
    bool startsDay(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<ChatViewMessage> m_all;
    // The index in m_all of the first shown row.
    int m_first = 0;
    QString m_currentUserId;
};

} // namespace ui
