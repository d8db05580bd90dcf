/*
 * Shows the conversation and keeps the scroll position steady while rows arrive, heights change or
 * the model resets. Scroll bar signals drive this: a value change records whether the view is at
 * the bottom and may ask the model for older rows, and a range change moves a view that was at the
 * bottom to the new one. Mouse presses open a persistent editor on one row, and the rest of that
 * drag is passed to it. The delegate must know the row width before rows are measured, so the
 * constructor and each resize pass it on.
 */
#include "chat_list_view.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace ui {

ChatListView::ChatListView(ChatMessageList* messages, ChatBubbleDelegate* delegate, QWidget* parent)
    : QListView(parent)
    , m_messages(messages)
    , m_delegate(delegate)
{
    setObjectName(QStringLiteral("chatMessages"));
    // Setting a model or delegate on a view does not transfer ownership, so those without a parent
    // are adopted here; others stay with their owner.
    if (!messages->parent()) {
        messages->setParent(this);
    }
    if (!delegate->parent()) {
        delegate->setParent(this);
    }
    setItemDelegate(delegate);
    setModel(messages);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    verticalScrollBar()->setSingleStep(24);
    m_delegate->setRowWidth(viewport()->width());
    // The editor has to close before the reset, while m_edited still points to its row; the reset
    // makes persistent indexes invalid.
    connect(messages, &QAbstractItemModel::modelAboutToBeReset, this, [this] { closeRowEditor(); });
    connect(messages, &QAbstractItemModel::modelReset, this, [this] {
        m_delegate->invalidate();
        m_atBottom = true;
        scrollToBottom();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        m_atBottom = atBottom();
        showOlderIfAtTop();
    });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { followRange(); });
}

void ChatListView::followRange()
{
    // A growing range leaves the value alone, so m_atBottom still tells where the view was before
    // the layout grew.
    if (m_atBottom) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

void ChatListView::setEmptyState(const QString& text, const QFont& font, const QColor& color)
{
    m_emptyText = text;
    m_emptyFont = font;
    m_emptyColor = color;
    viewport()->update();
}

bool ChatListView::atBottom() const
{
    const QScrollBar* bar = verticalScrollBar();
    // Two pixels of slack: with a maximum of 1000, 998 is still the bottom and 997 is not. When
    // all rows fit, the maximum is 0 and this is true.
    return bar->value() >= bar->maximum() - 2;
}

void ChatListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    if (end == m_messages->rowCount() - 1) {
        // One's own message brings the view down; another's only while it is there.
        m_atBottom = m_atBottom || m_messages->isOwn(end);
        QListView::rowsInserted(parent, start, end);
        if (m_atBottom) {
            scrollToBottom();
        }
        return;
    }
    // Older rows above: the rows in view stay where they are.
    const int fromBottom = verticalScrollBar()->maximum() - verticalScrollBar()->value();
    QListView::rowsInserted(parent, start, end);
    // The base class only schedules a layout, so without this call the maximum below would still
    // be the old one.
    doItemsLayout();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum() - fromBottom);
}

void ChatListView::showOlderIfAtTop()
{
    // Loading starts half a viewport early: at a height of 600, from value 300 down.
    if (m_messages->hasOlder() && verticalScrollBar()->value() <= viewport()->height() / 2) {
        m_messages->showOlder();
    }
}

void ChatListView::openRowEditor(const QModelIndex& index)
{
    // Pressing the same row again keeps its editor, and with it the selection.
    if (index == m_edited) {
        return;
    }
    closeRowEditor();
    m_edited = index;
    m_delegate->setEditedSerial(index.data(ChatMessageList::SerialRole).toInt());
    openPersistentEditor(index);
}

void ChatListView::closeRowEditor()
{
    if (m_edited.isValid()) {
        closePersistentEditor(m_edited);
    }
    m_edited = QPersistentModelIndex();
    // Serials start at 0, so -1 matches no row.
    m_delegate->setEditedSerial(-1);
    m_forwarding = false;
}

bool ChatListView::forward(QMouseEvent* event)
{
    QWidget* editor = m_edited.isValid() ? indexWidget(m_edited) : nullptr;
    if (!editor) {
        return false;
    }
    const QPointF at = editor->mapFrom(viewport(), event->position().toPoint());
    // Only a press has to fall inside the editor. Moves and releases are passed on from outside it
    // too, so a drag can run past its edge.
    if (event->type() == QEvent::MouseButtonPress && !editor->rect().contains(at.toPoint())) {
        return false;
    }
    QMouseEvent copy(event->type(), at, event->scenePosition(), event->globalPosition(), event->button(),
                     event->buttons(), event->modifiers());
    QApplication::sendEvent(editor, &copy);
    return true;
}

void ChatListView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        // The editor opens within the press itself, so one drag can both open it and select text.
        // Qt keeps sending that drag to the viewport, where the press began, hence the forwarding.
        openRowEditor(index);
        if (forward(event)) {
            m_forwarding = true;
            return;
        }
    }
    QListView::mousePressEvent(event);
}

void ChatListView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_forwarding && forward(event)) {
        return;
    }
    QListView::mouseMoveEvent(event);
}

void ChatListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_forwarding) {
        // Cleared before forwarding, so the drag ends even if the editor is gone and the base
        // class takes the release.
        m_forwarding = false;
        if (forward(event)) {
            return;
        }
    }
    QListView::mouseReleaseEvent(event);
}

void ChatListView::resizeEvent(QResizeEvent* event)
{
    if (m_delegate->setRowWidth(viewport()->width())) {
        // Heights follow the width: every row is measured again, and the editor's text moves.
        doItemsLayout();
    }
    QListView::resizeEvent(event);
}

void ChatListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (m_messages->rowCount() == 0 && !m_emptyText.isEmpty()) {
        // A scroll area's content is drawn on its viewport, so the painter opens there, after the
        // base class has painted.
        QPainter painter(viewport());
        painter.setFont(m_emptyFont);
        painter.setPen(m_emptyColor);
        painter.drawText(viewport()->rect(), Qt::AlignCenter, m_emptyText);
    }
}

} // namespace ui
