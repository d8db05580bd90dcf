/*
 * Joins a ChatView to a ChatModel: the model is attached to the input field, and a click on send
 * goes through send() back to the model. The model's isChatInputEnabled flag decides whether the
 * input row is usable and which hint it shows. Colours, fonts and texts are set in the constructor
 * and again on palette and language changes, each time from the theme current at that moment.
 */
#include "varno_chat_view.h"

#include "chat_model_binding.h"

#include <theme.h>
#include <translate_options.h>
#include <varno_theme.h>

#include <QDateTime>
#include <QEvent>
#include <QVBoxLayout>

namespace ui {

namespace {

// A snapshot of the theme, which does not follow later changes: the constructor creates the view
// with one, and applyTheme() has to build another after a palette change.
ChatBubbleStyle bubbleStyle(const WindowTheme& theme)
{
    const ColorScheme& s = theme.scheme;
    ChatBubbleStyle style;
    style.maxWidth = VarnoChatView::kBubbleMaxWidth;
    style.ownBackground = orElse(s.primaryContainer, s.primary);
    style.ownText = orElse(s.onPrimaryContainer, s.onPrimary);
    style.otherBackground = orElse(s.surfaceContainerHighest, s.surface);
    style.otherText = s.onSurface;
    style.timeFormat = QStringLiteral("HH:mm");
    style.timeOpacity = 0.7;
    style.textFont = theme.text.bodyLarge;
    style.timeFont = theme.text.labelSmall;
    style.radius = 12;
    style.sharpRadius = 2;
    return style;
}

// The glyph of 20 with a padding of 10 on each side comes to 10 + 20 + 10 = 40 both ways.
ChatGlyphButtonStyle sendStyle(const WindowTheme& theme)
{
    ChatGlyphButtonStyle style;
    style.glyphSize = 20;
    style.glyphColor = theme.scheme.onPrimary;
    style.background = theme.scheme.primary;
    style.padding = QMargins(10, 10, 10, 10);
    return style;
}

} // namespace

VarnoChatView::VarnoChatView(UiInstance& instance, ChatModel& model, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_model(model)
    , m_chat(new ChatView(bubbleStyle(MyTheme::current(instance)), sendStyle(MyTheme::current(instance))))
{
    setObjectName(QStringLiteral("varnoChatView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // m_chat was created without a parent; it enters the widget tree here, through the VarnoTheme
    // that is this view's child.
    column->addWidget(new VarnoTheme(m_chat, this));
    m_binding = new ChatModelBinding(model, *m_chat);
    model.attachInput(m_chat->input()->field());
    connect(m_chat->input(), &ChatInputBar::sendClicked, this, [this] { send(); });
    // With this as the context, the connection ends with the view, even if the model lives on.
    connect(&model.isChatInputEnabled, &RxBase::changed, this, [this] { followSessionActive(); });
    applyTheme();
    applyTexts();
    // The signal tells only of later changes, so the state at construction is applied by hand; a
    // view opened on an ended session would otherwise keep its input row enabled.
    followSessionActive();
}

void VarnoChatView::send()
{
    // send() is public, so it can be reached without the button and checks the flag itself.
    if (!m_model.isChatInputEnabled.get()) {
        return;
    }
    // Only the copy is trimmed: " hi " is sent as "hi", while "   " becomes empty and returns
    // before the field is touched.
    const QString text = m_model.inputText.get().trimmed();
    if (text.isEmpty()) {
        return;
    }
    m_model.send(ChatMessage{text.toStdString(), m_model.me, QDateTime::currentMSecsSinceEpoch(), "none"});
    m_model.inputText.set(QString());
    m_chat->input()->field()->setFocus();
}

void VarnoChatView::followSessionActive()
{
    const bool active = m_model.isChatInputEnabled.get();
    m_chat->input()->setInputEnabled(active);
    applyTexts();
}

void VarnoChatView::applyTexts()
{
    const bool active = m_model.isChatInputEnabled.get();
    m_chat->input()->setHint(QString::fromStdString(translate(m_instance, active ? "Message" : "Session ended")));
    m_chat->input()->sendButton()->setToolTip(QString::fromStdString(translate(m_instance, "Send")));
    const WindowTheme& theme = MyTheme::current(m_instance);
    m_chat->list()->setEmptyState(QString::fromStdString(translate(m_instance, "No messages")), theme.text.bodyMedium,
                                  orElse(theme.scheme.onSurfaceVariant, theme.scheme.onSurface));
}

void VarnoChatView::applyTheme()
{
    const WindowTheme& theme = MyTheme::current(m_instance);
    const ColorScheme& s = theme.scheme;
    m_chat->bubbles()->setStyle(bubbleStyle(theme));
    // The new style may bring other fonts and so other bubble heights; the list has to lay its
    // rows out again to fit them.
    m_chat->list()->doItemsLayout();
    m_chat->input()->sendButton()->setButtonStyle(sendStyle(theme));
    // Filled, without a border line, rounded.
    m_chat->input()->setFieldStyle({orElse(s.surfaceContainerHighest, s.surface), QColor(), s.onSurface,
                                    orElse(s.onSurfaceVariant, s.onSurface), theme.text.bodyLarge, 18});
}

void VarnoChatView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        applyTexts();
    } else if (event->type() == QEvent::PaletteChange) {
        applyTheme();
        // The empty state's font and colour are set together with its text, so a palette change
        // needs the texts applied too.
        applyTexts();
    }
    QWidget::changeEvent(event);
}

} // namespace ui
