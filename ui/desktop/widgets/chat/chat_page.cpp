/*
 * Builds the floating window's chat from a ChatView and a ChatModelBinding and adds the colours,
 * texts and sending. The send signal takes the text from the model, not from the field, and
 * clearing it there empties the field through the binding. Theme and language are applied once in
 * the constructor and again when Qt reports a palette or language change.
 */
#include "chat_page.h"

#include "chat_model_binding.h"

#include <theme.h>
#include <translate_options.h>

#include <QDateTime>
#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ui {

namespace {

ChatBubbleStyle bubbleStyle(const WindowTheme& theme)
{
    ChatBubbleStyle style;
    style.maxWidthFraction = ChatPage::kBubbleWidthFraction;
    style.ownBackground = QColor::fromRgba(ChatPage::kAccent);
    style.otherBackground = QColor::fromRgba(ChatPage::kBlueGrey);
    style.ownText = style.otherText = Qt::white;
    style.timeFormat = QStringLiteral("H:mm");
    style.textFont = theme.text.bodyMedium;
    style.timeFont = theme.text.labelSmall;
    style.dateSeparators = true;
    style.separatorFont = theme.text.labelSmall;
    style.separatorColor = orElse(theme.scheme.onSurfaceVariant, theme.scheme.onSurface);
    style.radius = 12;
    style.sharpRadius = 2;
    style.padding = QMargins(10, 6, 10, 5);
    return style;
}

ChatGlyphButtonStyle sendStyle()
{
    ChatGlyphButtonStyle style;
    style.glyphSize = 22;
    style.glyphColor = QColor::fromRgba(ChatPage::kAccent);
    style.padding = QMargins(6, 0, 6, 0);
    return style;
}

} // namespace

ChatPage::ChatPage(UiInstance& instance, ChatModel& chatModel, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_model(chatModel)
    , m_chat(new ChatView(bubbleStyle(MyTheme::current(instance)), sendStyle(), this))
{
    setObjectName(QStringLiteral("chatPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->addWidget(m_chat);
    // The binding makes the chat view its parent, so nothing here has to delete it.
    m_binding = new ChatModelBinding(chatModel, *m_chat);
    // Keeps the field left to right even where the application's layout runs right to left.
    m_chat->input()->field()->setLayoutDirection(Qt::LeftToRight);
    chatModel.attachInput(m_chat->input()->field());
    connect(m_chat->input(), &ChatInputBar::sendClicked, this, [this] { send(); });
    applyTheme();
    applyTexts();
}

void ChatPage::send()
{
    const QString text = m_model.inputText.get().trimmed();
    // A text of blanks ends here before the model is touched, so the blanks stay in the field.
    if (text.isEmpty()) {
        return;
    }
    m_model.send(ChatMessage{text.toStdString(), m_model.me, QDateTime::currentMSecsSinceEpoch(), "none"});
    m_model.inputText.set(QString());
}

void ChatPage::paintEvent(QPaintEvent*)
{
    // The colour is looked up at each paint, so a new theme needs no copy of it updated here.
    QPainter(this).fillRect(rect(), MyTheme::current(m_instance).scheme.surface);
}

void ChatPage::applyTheme()
{
    const WindowTheme& theme = MyTheme::current(m_instance);
    const ColorScheme& s = theme.scheme;
    m_chat->bubbles()->setStyle(bubbleStyle(theme));
    // The style carries the fonts and padding that rows are measured with, so the rows are laid
    // out again.
    m_chat->list()->doItemsLayout();
    // Filled and outlined.
    m_chat->input()->setFieldStyle({orElse(s.surfaceContainerHigh, s.surface), orElse(s.outlineVariant, s.outline),
                                    s.onSurface, orElse(s.onSurfaceVariant, s.onSurface), theme.text.bodyMedium, 8});
}

void ChatPage::applyTexts()
{
    m_chat->input()->setHint(QString::fromStdString(translate(m_instance, "Write a message")));
}

void ChatPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        applyTexts();
    } else if (event->type() == QEvent::PaletteChange) {
        applyTheme();
    }
    // The base class gets each event too, including the two handled above.
    QWidget::changeEvent(event);
}

} // namespace ui
