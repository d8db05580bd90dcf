#pragma once

// The input bar below the messages: a field that grows from one to four lines with its hint, and
// a send button drawing a glyph of the icon font. The bar sends nothing itself: the button's
// press is `sendClicked`, Enter belongs to whoever filters the field's keys.

#include <icon_set.h>

#include <QAbstractButton>
#include <QColor>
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
    // Vertical room around the lines.
    void setVerticalPadding(int padding);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    int m_padding = 8;
};

struct ChatSendButtonStyle
{
    char32_t glyph = icons::kSend;
    int glyphSize = 24;
    QColor glyphColor;
    // A filled circle behind the glyph when valid.
    QColor background;
    QMargins padding{8, 8, 8, 8};
};

class ChatSendButton : public QAbstractButton
{
    Q_OBJECT

public:
    ChatSendButton(ChatSendButtonStyle style, QWidget* parent = nullptr);
    void setButtonStyle(ChatSendButtonStyle style);
    const ChatSendButtonStyle& buttonStyle() const { return m_style; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChatSendButtonStyle m_style;
};

class ChatInputBar : public QWidget
{
    Q_OBJECT

public:
    explicit ChatInputBar(ChatSendButtonStyle button, QWidget* parent = nullptr);

    ChatInputField* field() const { return m_field; }
    ChatSendButton* sendButton() const { return m_send; }
    void setHint(const QString& hint);
    QString hint() const;
    // The field and the button both follow it.
    void setInputEnabled(bool enabled);
    // The field's look: its fill, outline (none when invalid), text colour and corner radius.
    void setFieldStyle(const QColor& fill, const QColor& outline, const QColor& text, int radius);

Q_SIGNALS:
    void sendClicked();

private:
    ChatInputField* m_field;
    ChatSendButton* m_send;
};

} // namespace ui
