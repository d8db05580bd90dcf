/*
 * Builds the message entry row: a plain text field that sets its own height from its wrapped
 * lines, and a button that paints one glyph. Text, width and border changes all end in fit(),
 * which turns the visible line count into a fixed height. The row lays both out along their bottom
 * edges and passes the button's click on as its own signal. Styling goes through the row, which
 * hands colours, font and outline width to the field.
 */
#include "chat_input_bar.h"

#include <icon_glyph.h>

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace ui {

ChatInputField::ChatInputField(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("chatInput"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A long word without spaces must break too, since the horizontal scroll bar is off.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The document's own margin would add height that fit() does not count; the viewport margins
    // below give the room instead.
    document()->setDocumentMargin(0);
    setViewportMargins(kSidePadding, kPadding, kSidePadding, kPadding);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fit(); });
    fit();
}

int ChatInputField::textLines() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // A block counts as at least one line, so an empty paragraph, or one not laid out yet,
        // still takes up height.
        lines += std::max(1, block.lineCount());
    }
    return std::max(1, lines);
}

int ChatInputField::shownLines() const
{
    return std::clamp(textLines(), kMinLines, kMaxLines);
}

void ChatInputField::setBorder(int width)
{
    m_border = width;
    fit();
}

void ChatInputField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void ChatInputField::fit()
{
    // Two lines at a spacing of 20 with a 1 pixel border give 2 * 20 + 16 + 2 + 2 = 60. Setting
    // the height causes another resizeEvent and so another fit(); the comparison ends that loop
    // once the height is right.
    const int line = fontMetrics().lineSpacing();
    const int height = shownLines() * line + 2 * kPadding + 2 * m_border + 2;
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
    }
}

ChatGlyphButton::ChatGlyphButton(ChatGlyphButtonStyle style, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(std::move(style))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void ChatGlyphButton::setButtonStyle(ChatGlyphButtonStyle style)
{
    m_style = std::move(style);
    // Glyph size and padding feed sizeHint(), so the layout has to ask again; update() covers a
    // change of colours alone.
    updateGeometry();
    update();
}

QSize ChatGlyphButton::sizeHint() const
{
    const QMargins& p = m_style.padding;
    return {m_style.glyphSize + p.left() + p.right(), m_style.glyphSize + p.top() + p.bottom()};
}

void ChatGlyphButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.38);
    }
    if (m_style.background.isValid()) {
        // The circle takes the shorter side and stays centred on the whole button, while uneven
        // padding moves only the glyph.
        const int side = std::min(width(), height());
        QRect circle(0, 0, side, side);
        circle.moveCenter(rect().center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? m_style.background.darker(115) : m_style.background);
        painter.drawEllipse(circle);
    }
    if (auto font = IconGlyph::font(m_style.glyphSize)) {
        painter.setFont(*font);
        painter.setPen(m_style.glyphColor);
        painter.drawText(rect().marginsRemoved(m_style.padding), Qt::AlignCenter, IconGlyph::text(m_style.glyph));
    }
}

ChatInputBar::ChatInputBar(ChatGlyphButtonStyle button, QWidget* parent)
    : QWidget(parent)
    , m_field(new ChatInputField(this))
    , m_send(new ChatGlyphButton(std::move(button), this))
{
    setObjectName(QStringLiteral("chatInputBar"));
    m_send->setObjectName(QStringLiteral("chatSend"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    // Bottom alignment keeps the button beside the last line as the field grows upwards.
    row->addWidget(m_field, 1, Qt::AlignBottom);
    row->addWidget(m_send, 0, Qt::AlignBottom);
    connect(m_send, &QAbstractButton::clicked, this, &ChatInputBar::sendClicked);
}

void ChatInputBar::setHint(const QString& hint)
{
    m_field->setPlaceholderText(hint);
}

QString ChatInputBar::hint() const
{
    return m_field->placeholderText();
}

void ChatInputBar::setInputEnabled(bool enabled)
{
    m_field->setEnabled(enabled);
    m_send->setEnabled(enabled);
}

void ChatInputBar::setFieldStyle(const ChatFieldStyle& style)
{
    // HexArgb keeps the alpha of a translucent colour, which the default name format drops.
    const QString border = style.outline.isValid()
                               ? QStringLiteral("1px solid %1").arg(style.outline.name(QColor::HexArgb))
                               : QStringLiteral("none");
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: %2; border-radius: %3px; "
                                          "color: %4; padding: 0; }")
                               .arg(style.fill.name(QColor::HexArgb), border)
                               .arg(style.radius)
                               .arg(style.text.name(QColor::HexArgb)));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, style.hint);
    m_field->setPalette(palette);
    m_field->setFont(style.font);
    // This comes after setFont because its fit() reads the new line spacing, and it runs even when
    // the width is unchanged.
    m_field->setBorder(style.outline.isValid() ? 1 : 0);
}

} // namespace ui
