/*
 * Lays out and paints chat messages as bubbles, with geometry() as the one source of positions:
 * the size hint, the painting and the editor's placement all take their rectangles from it, so
 * they agree. geometry() in turn gets the text's size from measured(), which keeps recent layouts
 * in a list ordered by use. Heights live in a separate map, so a row whose layout was dropped
 * still has its size. Both caches depend on the style and the row width, and a change of either
 * has to pass through invalidate().
 */
#include "chat_bubble_delegate.h"

#include "chat_message_label.h"
#include "chat_message_list.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// The editor's text may wrap a pixel later than the layout's: it gets this much more room.
constexpr int kEditorSlack = 2;

// The caches are keyed by serial and not by row, since row numbers shift when older messages are
// inserted above.
int serialOf(const QModelIndex& index)
{
    return index.data(ChatMessageList::SerialRole).toInt();
}

} // namespace

QPainterPath BubbleGeometry::path() const
{
    // As a QRectF the right and bottom edges are left + width and top + height, without the
    // one-pixel offset of QRect::right() and bottom().
    const QRectF r = bubble;
    QPainterPath p;
    // Clockwise from the top-left corner's end: each corner a quarter turn, negative in Qt's angles.
    auto arc = [&p](const QRectF& box, double start) { p.arcTo(box, start, -90); };
    // arcTo() takes the box of the whole ellipse, so each box is two radii wide: a radius of 12
    // needs a 24 px square in its corner.
    const double tl = topLeftRadius * 2, tr = topRightRadius * 2, br = bottomRightRadius * 2, bl = bottomLeftRadius * 2;
    p.moveTo(r.left() + topLeftRadius, r.top());
    p.lineTo(r.right() - topRightRadius, r.top());
    arc(QRectF(r.right() - tr, r.top(), tr, tr), 90);
    p.lineTo(r.right(), r.bottom() - bottomRightRadius);
    arc(QRectF(r.right() - br, r.bottom() - br, br, br), 0);
    p.lineTo(r.left() + bottomLeftRadius, r.bottom());
    arc(QRectF(r.left(), r.bottom() - bl, bl, bl), 270);
    p.lineTo(r.left(), r.top() + topLeftRadius);
    arc(QRectF(r.left(), r.top(), tl, tl), 180);
    p.closeSubpath();
    return p;
}

ChatBubbleDelegate::ChatBubbleDelegate(ChatBubbleStyle style, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_style(std::move(style))
{}

// Fonts, padding and gaps all enter the cached sizes, so none of them outlives the old style.
void ChatBubbleDelegate::setStyle(ChatBubbleStyle style)
{
    m_style = std::move(style);
    invalidate();
}

// Setting the same width again keeps the caches, and the result tells the caller whether the rows
// have to be laid out anew.
bool ChatBubbleDelegate::setRowWidth(int width)
{
    if (width == m_rowWidth) {
        return false;
    }
    m_rowWidth = width;
    invalidate();
    return true;
}

// The index holds iterators into the list of layouts, so the two must be emptied together.
void ChatBubbleDelegate::invalidate()
{
    m_heights.clear();
    m_layouts.clear();
    m_layoutIndex.clear();
}

// QTextLayout breaks a line at U+2028 but not at a newline. The pair "\r\n" is replaced first, so
// that "a\r\nb" gives one separator; replacing the single characters first would give two and an
// empty line between.
QString ChatBubbleDelegate::layoutText(const QString& text)
{
    QString out = BreakableText(text).shown();
    out.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    out.replace(QLatin1Char('\n'), QChar::LineSeparator);
    out.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return out;
}

QString ChatBubbleDelegate::timeText(std::int64_t createdAtMs) const
{
    return QDateTime::fromMSecsSinceEpoch(createdAtMs).toString(m_style.timeFormat);
}

QString ChatBubbleDelegate::dateText(std::int64_t createdAtMs)
{
    return QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(createdAtMs).date(), QLocale::ShortFormat);
}

// With a row of 438 and side margins of 8 the room is 422: a fixed width of 260 stays 260, and a
// fraction of 0.7 gives 306. A row too narrow for its margins gives 0, not a negative width.
int ChatBubbleDelegate::maxBubbleWidth() const
{
    const int room = std::max(0, m_rowWidth - 2 * m_style.sideMargin);
    const int wanted = m_style.maxWidth > 0 ? m_style.maxWidth : int(m_rowWidth * m_style.maxWidthFraction);
    return std::min(room, wanted);
}

int ChatBubbleDelegate::separatorHeight() const
{
    return QFontMetrics(m_style.separatorFont).height() + 16;
}

// Returns a reference into the list, good until that entry is evicted or the caches are dropped.
// Call it for the row at hand and don't store the result.
const ChatBubbleDelegate::Measured& ChatBubbleDelegate::measured(const QModelIndex& index) const
{
    const int serial = serialOf(index);
    if (auto it = m_layoutIndex.find(serial); it != m_layoutIndex.end()) {
        // Splicing moves the node to the front without copying it or invalidating its iterator, so
        // the index needs no update.
        m_layouts.splice(m_layouts.begin(), m_layouts, it->second);
        return it->second->second;
    }
    // Before a row width is set the bubble width is 0 and the padding would make this negative.
    // With a bubble of 260 and padding of 12 on each side it is 236.
    const int limit = std::max(1, maxBubbleWidth() - m_style.padding.left() - m_style.padding.right());
    auto layout =
        std::make_unique<QTextLayout>(layoutText(index.data(ChatMessageList::TextRole).toString()), m_style.textFont);
    QTextOption option;
    // Lines without a break opportunity still break, at any character.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // Keeps the shaped text after endLayout(), so that later draws reuse it.
    layout->setCacheEnabled(true);
    double y = 0;
    double widest = 0;
    layout->beginLayout();
    int lines = 0;
    for (QTextLine line = layout->createLine(); line.isValid() && lines < kMaxLines; line = layout->createLine()) {
        ++lines;
        line.setLineWidth(limit);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // The natural width, not the width offered, lets a short message have a narrow bubble.
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout->endLayout();
    m_layouts.emplace_front(serial, Measured{std::move(layout), QSizeF(std::min<double>(widest, limit), y)});
    m_layoutIndex[serial] = m_layouts.begin();
    if (m_layouts.size() > kLayouts) {
        // The index entry goes first, while the list's last node still holds the serial to look it
        // up by.
        m_layoutIndex.erase(m_layouts.back().first);
        m_layouts.pop_back();
    }
    return m_layouts.front().second;
}

// Works from the top down: the date line if any, then the bubble's size from its contents, then
// the text and the time inside it. Just the row's left, top and width are read, never its height,
// which lets sizeHint() call this before the height is known.
BubbleGeometry ChatBubbleDelegate::geometry(const QRect& row, const QModelIndex& index) const
{
    BubbleGeometry g;
    g.own = index.data(ChatMessageList::OwnRole).toBool();
    int top = row.top();
    if (m_style.dateSeparators && index.data(ChatMessageList::StartsDayRole).toBool()) {
        g.separator = QRect(row.left(), top, row.width(), separatorHeight());
        top += g.separator.height();
    }
    const Measured& m = measured(index);
    const QFontMetrics timeMetrics(m_style.timeFont);
    const QString time = timeText(index.data(ChatMessageList::CreatedAtRole).toLongLong());
    const QSize timeSize(timeMetrics.horizontalAdvance(time), timeMetrics.height());
    // Rounded up, so that a fraction of a pixel doesn't cut off the last glyph or line.
    const QSize textSize(int(std::ceil(m.size.width())), int(std::ceil(m.size.height())));
    const QMargins& pad = m_style.padding;
    const int content = std::max(textSize.width(), timeSize.width());
    const int width = std::min(maxBubbleWidth(), content + pad.left() + pad.right());
    const int height = pad.top() + textSize.height() + m_style.timeGap + timeSize.height() + pad.bottom();
    const int left = g.own ? row.left() + m_rowWidth - m_style.sideMargin - width : row.left() + m_style.sideMargin;
    g.bubble = QRect(left, top + m_style.rowGap, width, height);
    // The column is aligned to the end for own messages and to the start for others.
    auto place = [&](QSize size, int y) {
        // QRect::right() is the last pixel inside, hence the + 1. For an own text 100 wide in a
        // 438 row, the bubble is 124 wide from 306 to 429, and the text starts at 430 - 12 - 100 =
        // 318, which is the left edge plus padding.
        const int x = g.own ? g.bubble.right() + 1 - pad.right() - size.width() : g.bubble.left() + pad.left();
        return QRect(QPoint(x, y), size);
    };
    g.text = place(textSize, g.bubble.top() + pad.top());
    g.time = place(timeSize, g.text.bottom() + 1 + m_style.timeGap);
    g.topLeftRadius = g.topRightRadius = g.bottomLeftRadius = g.bottomRightRadius = m_style.radius;
    (g.own ? g.bottomRightRadius : g.bottomLeftRadius) = m_style.sharpRadius;
    return g;
}

QSize ChatBubbleDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int serial = serialOf(index);
    auto it = m_heights.find(serial);
    if (it == m_heights.end()) {
        // A row placed at 0 makes the bubble's bottom edge a height. Without a date line, a text
        // 18 high and a time 12 high give a bubble of 8 + 18 + 2 + 12 + 6 = 46, and with a gap of
        // 3 above and below the row is 52.
        const BubbleGeometry g = geometry(QRect(0, 0, m_rowWidth, 0), index);
        it = m_heights.emplace(serial, g.bubble.bottom() + 1 + m_style.rowGap).first;
    }
    return {m_rowWidth, it->second};
}

void ChatBubbleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const BubbleGeometry g = geometry(option.rect, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!g.separator.isEmpty()) {
        const QString date = dateText(index.data(ChatMessageList::CreatedAtRole).toLongLong());
        const QFontMetrics metrics(m_style.separatorFont);
        const int textWidth = metrics.horizontalAdvance(date);
        const int middle = g.separator.center().y();
        const int textLeft = g.separator.center().x() - textWidth / 2;
        painter->setPen(QPen(m_style.separatorColor, 1));
        // The rule is drawn in two halves that stop 8 px short of the date on either side.
        painter->drawLine(g.separator.left() + m_style.sideMargin, middle, textLeft - 8, middle);
        painter->drawLine(textLeft + textWidth + 8, middle, g.separator.right() - m_style.sideMargin, middle);
        painter->setFont(m_style.separatorFont);
        painter->drawText(g.separator, Qt::AlignCenter, date);
    }
    painter->fillPath(g.path(), g.own ? m_style.ownBackground : m_style.otherBackground);
    const QColor text = g.own ? m_style.ownText : m_style.otherText;
    // The editor lies over this row and shows the same text through a transparent background, so
    // painting it here too would show it twice.
    if (serialOf(index) != m_editedSerial) {
        painter->setPen(text);
        measured(index).layout->draw(painter, g.text.topLeft());
    }
    QColor time = text;
    // Multiplies the text colour's own alpha, so a half-transparent text at an opacity of 0.5
    // gives a time at a quarter.
    time.setAlphaF(float(time.alphaF() * m_style.timeOpacity));
    painter->setPen(time);
    painter->setFont(m_style.timeFont);
    painter->drawText(g.time, Qt::AlignLeft | Qt::AlignVCenter,
                      timeText(index.data(ChatMessageList::CreatedAtRole).toLongLong()));
    painter->restore();
}

QWidget* ChatBubbleDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* label = new ChatMessageLabel(parent);
    label->setFont(m_style.textFont);
    const QColor text = index.data(ChatMessageList::OwnRole).toBool() ? m_style.ownText : m_style.otherText;
    // The colour is written with its alpha, so a translucent text colour looks the same in the
    // label as in the painted bubble.
    label->setStyleSheet(
        QStringLiteral("QLabel { background: transparent; color: %1; }").arg(text.name(QColor::HexArgb)));
    return label;
}

void ChatBubbleDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* label = qobject_cast<ChatMessageLabel*>(editor)) {
        // The label gets the message as sent, not the output of layoutText().
        label->setMessage(index.data(ChatMessageList::TextRole).toString());
    }
}

void ChatBubbleDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    const QRect text = geometry(option.rect, index).text;
    editor->setGeometry(text.adjusted(0, 0, kEditorSlack, 0));
}

} // namespace ui
