/*
 * Keeps the whole conversation in one vector and exposes its tail, from m_first on, as rows.
 * Appending extends the tail, and showing older messages lowers m_first without moving any data.
 * Row numbers therefore shift as older messages join, while positions in the vector do not.
 */
#include "chat_message_list.h"

#include <QDateTime>

#include <algorithm>

namespace ui {

namespace {

QDate localDate(std::int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).date();
}

} // namespace

void ChatMessageList::setCurrentUserId(const QString& id)
{
    if (id == m_currentUserId) {
        return;
    }
    m_currentUserId = id;
    if (rowCount() > 0) {
        // Only ownership depends on the user, so the other roles are left out.
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {OwnRole});
    }
}

void ChatMessageList::setMessages(std::vector<ChatViewMessage> oldestFirst)
{
    beginResetModel();
    m_all = std::move(oldestFirst);
    // With 450 messages m_first is 250 and 200 rows show; showOlder() then lowers it to 50 and to
    // 0.
    m_first = std::max(0, int(m_all.size()) - kPageSize);
    endResetModel();
}

void ChatMessageList::append(ChatViewMessage message)
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_all.push_back(std::move(message));
    endInsertRows();
}

void ChatMessageList::showOlder()
{
    if (m_first == 0) {
        return;
    }
    const int count = std::min(m_first, kPageSize);
    // Announced before m_first changes, because rowCount() is derived from it.
    beginInsertRows({}, 0, count - 1);
    m_first -= count;
    endInsertRows();
}

bool ChatMessageList::startsDay(int row) const
{
    // Compares within the whole conversation, so the top row's answer holds when older rows join.
    const std::size_t at = std::size_t(m_first + row);
    return at == 0 || localDate(m_all[at].createdAtMs) != localDate(m_all[at - 1].createdAtMs);
}

int ChatMessageList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_all.size()) - m_first;
}

QVariant ChatMessageList::data(const QModelIndex& index, int role) const
{
    // message() does no bounds check, so bad indexes must stop here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const int row = index.row();
    const ChatViewMessage& m = message(row);
    switch (role) {
    case TextRole:
        return m.text;
    case AuthorIdRole:
        return m.authorId;
    case CreatedAtRole:
        return QVariant::fromValue<qint64>(m.createdAtMs);
    case OwnRole:
        return isOwn(row);
    case StartsDayRole:
        return startsDay(row);
    case SerialRole:
        return m_first + row;
    default:
        return {};
    }
}

} // namespace ui
