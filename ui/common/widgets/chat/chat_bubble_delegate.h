#pragma once

// Paints a message row as a bubble: the plain text, the time below it, and, where the style asks,
// a date line above the first message of each day. Row heights depend on the row width and are
// cached by the message's serial until the width changes or the conversation is replaced; the
// text layouts of recently painted rows are kept too, so a long message is laid out once.
// The row that the view asks for an editor gets a plain-text selectable label over its text.

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <list>
#include <memory>
#include <unordered_map>

namespace ui {

struct ChatBubbleStyle
{
    // The bubble's widest: `maxWidth` px when set, else this fraction of the row width.
    int maxWidth = 0;
    double maxWidthFraction = 0.7;
    QColor ownBackground, ownText, otherBackground, otherText;
    // A QDateTime format, in local time.
    QString timeFormat = QStringLiteral("HH:mm");
    double timeOpacity = 1.0;
    QFont textFont, timeFont;
    // A centred date line, in the system locale's short format, before each day's first message.
    bool dateSeparators = false;
    QColor separatorColor;
    QFont separatorFont;
    int radius = 12;
    // The bottom corner on the author's side.
    int sharpRadius = 2;
    QMargins padding{12, 8, 12, 6};
    // Between the text and the time.
    int timeGap = 2;
    // Free room left and right of the bubbles, and above and below each row's bubble.
    int sideMargin = 8;
    int rowGap = 3;
};

// Where a row's parts go, in the row's coordinates as given.
struct BubbleGeometry
{
    // Empty without a date line.
    QRect separator;
    QRect bubble;
    QRect text;
    QRect time;
    bool own = false;
    int topLeftRadius = 0, topRightRadius = 0, bottomRightRadius = 0, bottomLeftRadius = 0;

    QPainterPath path() const;
};

class ChatBubbleDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // A bubble shows at most this many lines of a text (a view's rows stay below 2^15 px); its
    // editor still holds the whole text to select and copy.
    static constexpr int kMaxLines = 1200;

    explicit ChatBubbleDelegate(ChatBubbleStyle style, QObject* parent = nullptr);

    const ChatBubbleStyle& style() const { return m_style; }
    void setStyle(ChatBubbleStyle style);
    // The width rows are laid out for; a change drops the cached heights. True when it changed.
    bool setRowWidth(int width);
    int rowWidth() const { return m_rowWidth; }
    // Drops every cached height and layout (the conversation was replaced).
    void invalidate();
    // The row whose text its editor shows, by serial; -1 for none. That row paints no text.
    void setEditedSerial(int serial) { m_editedSerial = serial; }
    // Rows measured since the last invalidation: the test of the cache.
    int cachedRows() const { return int(m_heights.size()); }

    BubbleGeometry geometry(const QRect& row, const QModelIndex& index) const;
    // The text as a bubble lays it out: long runs made breakable, newlines as line separators.
    static QString layoutText(const QString& text);
    QString timeText(std::int64_t createdAtMs) const;
    static QString dateText(std::int64_t createdAtMs);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    struct Measured
    {
        std::unique_ptr<QTextLayout> layout;
        QSizeF size;
    };
    int maxBubbleWidth() const;
    int separatorHeight() const;
    // The laid-out text of the message with this serial, from the cache or new.
    const Measured& measured(const QModelIndex& index) const;

    ChatBubbleStyle m_style;
    int m_rowWidth = 0;
    int m_editedSerial = -1;
    mutable std::unordered_map<int, int> m_heights;
    // Layouts by serial, newest use first, at most kLayouts of them.
    static constexpr std::size_t kLayouts = 64;
    mutable std::list<std::pair<int, Measured>> m_layouts;
    mutable std::unordered_map<int, std::list<std::pair<int, Measured>>::iterator> m_layoutIndex;
};

} // namespace ui
