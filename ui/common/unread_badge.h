#pragma once

// The unread-message count: a red circle with the count in white on one line, hidden while the
// count is missing or below 1; a count wider than the circle widens it to a capsule.

#include <rx.h>

#include <QWidget>

namespace ui {

class UnreadBadge : public QWidget
{
public:
    // `count` may be none; it must outlive the badge.
    UnreadBadge(Rx<int>* count, int size = 16, int fontSize = 10, QWidget* parent = nullptr);

    QString countText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QFont countFont() const;

    Rx<int>* m_count;
    int m_size;
    int m_fontSize;
};

UnreadBadge* unreadMessageCountBuilder(Rx<int>* count, int size = 16, int fontSize = 10);

// `icon` with the badge (size 12, font size 8) at its top right corner.
QWidget* unreadTopRightBuilder(Rx<int>* count, QWidget* icon);

} // namespace ui
