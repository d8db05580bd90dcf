#include "unread_badge.h"

#include <QFontMetrics>
#include <QPainter>

namespace ui {

UnreadBadge::UnreadBadge(Rx<int>* count, int size, int fontSize, QWidget* parent)
    : QWidget(parent)
    , m_count(count)
    , m_size(size)
    , m_fontSize(fontSize)
{
    if (m_count) {
        connect(m_count, &RxBase::changed, this, [this] { refresh(); });
    }
    refresh();
}

QString UnreadBadge::countText() const
{
    return m_count ? QString::number(m_count->get()) : QString();
}

QFont UnreadBadge::countFont() const
{
    QFont f = font();
    f.setPixelSize(m_fontSize);
    return f;
}

QSize UnreadBadge::sizeHint() const
{
    const int textWidth = QFontMetrics(countFont()).horizontalAdvance(countText()) + 4;
    return {std::max(m_size, textWidth), m_size};
}

void UnreadBadge::refresh()
{
    setVisible(m_count && m_count->get() >= 1);
    setFixedSize(sizeHint());
    update();
}

void UnreadBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(Qt::red));
    const qreal radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setPen(Qt::white);
    painter.setFont(countFont());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, countText());
}

UnreadBadge* unreadMessageCountBuilder(Rx<int>* count, int size, int fontSize)
{
    return new UnreadBadge(count, size, fontSize);
}

namespace {

// Keeps the badge at the icon's top right corner.
class TopRightStack final : public QWidget
{
public:
    TopRightStack(QWidget* icon, Rx<int>* count)
        : m_icon(icon)
        , m_badge(new UnreadBadge(count, 12, 8, this))
    {
        m_icon->setParent(this);
        setFixedSize(m_icon->sizeHint().expandedTo(QSize(1, 1)));
        m_icon->setGeometry(rect());
        place();
        m_badge->raise();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        m_icon->setGeometry(rect());
        place();
    }

private:
    void place() { m_badge->move(width() - m_badge->width(), 0); }

    QWidget* m_icon;
    UnreadBadge* m_badge;
};

} // namespace

QWidget* unreadTopRightBuilder(Rx<int>* count, QWidget* icon)
{
    return new TopRightStack(icon, count);
}

} // namespace ui
