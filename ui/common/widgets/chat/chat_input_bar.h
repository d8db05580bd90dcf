#pragma once

// The input bar below the messages: a field that grows from one to four lines with its hint, and
// a send button, a glyph of the icon font (ChatGlyphButton, also for other small glyph actions). The bar sends nothing
// itself: the button's press is `sendClicked`, Enter belongs to whoever filters the field's keys.

#include <icon_set.h>

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPlainTextEdit>
#include <QWidget>

namespace ui {

class ChatInputField : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int kMinLines = 1;
    static constexpr int kMaxLines = 4;

    explicit ChatInputField(QWidget* parent = nullptr);
    // The lines the text takes as wrapped, and the lines shown (1 to 4).
    int textLines() const;
    int shownLines() const;
    static constexpr int kSidePadding = 12;

    // The width of the outline its sheet draws.
    void setBorder(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    // Vertical room around the lines.
    static constexpr int kPadding = 8;
    int m_border = 0;
};

struct ChatGlyphButtonStyle
{
    char32_t glyph = icons::kSend;
    int glyphSize = 24;
    QColor glyphColor;
    // A filled circle behind the glyph when valid.
    QColor background;
    QMargins padding{8, 8, 8, 8};
};

class ChatGlyphButton : public QAbstractButton
{
    Q_OBJECT

public:
    ChatGlyphButton(ChatGlyphButtonStyle style, QWidget* parent = nullptr);
    void setButtonStyle(ChatGlyphButtonStyle style);
    const ChatGlyphButtonStyle& buttonStyle() const { return m_style; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChatGlyphButtonStyle m_style;
};

// The field's look: its fill, outline (none when invalid), text and hint colours, font and radius.
struct ChatFieldStyle
{
    QColor fill, outline, text, hint;
    QFont font;
    int radius = 8;
};

class ChatInputBar : public QWidget
{
    Q_OBJECT

public:
    explicit ChatInputBar(ChatGlyphButtonStyle button, QWidget* parent = nullptr);

    ChatInputField* field() const { return m_field; }
    ChatGlyphButton* sendButton() const { return m_send; }
    void setHint(const QString& hint);
    QString hint() const;
    // The field and the button both follow it.
    void setInputEnabled(bool enabled);
    void setFieldStyle(const ChatFieldStyle& style);

Q_SIGNALS:
    void sendClicked();

private:
    ChatInputField* m_field;
    ChatGlyphButton* m_send;
};

} // namespace ui
