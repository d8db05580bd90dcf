/*
 * Draws a session's chat as a rounded card, with a header row above the chat view, laid out once
 * in the constructor. The first paint posts a switch to the session's own conversation to the
 * scheduler. Language and palette changes run the same text and theme setters as the constructor,
 * so a panel that is already open ends up like a new one.
 */
#include "session_chat_panel.h"

#include <icon_set.h>
#include <theme.h>
#include <translate_options.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace ui {

// root must not be null. m_root is declared before m_view, so the view's initialiser can read the
// instance and the chat model from it; the parameter itself has been moved from by then.
SessionChatPanel::SessionChatPanel(std::shared_ptr<FFI> root, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_root(std::move(root))
    , m_onClose(std::move(onClose))
    , m_title(new QLabel(this))
    , m_close(new ChatGlyphButton(ChatGlyphButtonStyle{icons::kClose, 20, {}, {}, QMargins(6, 6, 6, 6)}, this))
    , m_view(new VarnoChatView(m_root->instance, m_root->chatModel, this))
{
    setObjectName(QStringLiteral("sessionChatPanel"));
    m_title->setObjectName(QStringLiteral("chatPanelTitle"));
    m_close->setObjectName(QStringLiteral("chatPanelClose"));
    auto* column = new QVBoxLayout(this);
    // The card's corners stay clear of the content: the header and the input row keep inside.
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 4, 8, 4);
    header->addWidget(m_title, 1);
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(m_view, 1);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        // The panel does not hide itself: closing is left to the callback, and with an empty one
        // the click does nothing.
        if (m_onClose) {
            m_onClose();
        }
    });
    applyTheme();
    applyTexts();
}

void SessionChatPanel::selectSessionConversation()
{
    const MessageKey own(m_root->id, ChatModel::clientModeID);
    if (!(chat().currentKey() == own)) {
        chat().changeCurrentKey(own);
    }
}

void SessionChatPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(card, MyTheme::current(m_root->instance).scheme.surface);
    if (!m_painted) {
        // Set before the post, so a repaint that comes before the post runs queues no second
        // switch.
        m_painted = true;
        // After the first frame: the paint has been handed on by the time the post runs.
        m_root->instance.scheduler().post([panel = QPointer<SessionChatPanel>(this)] {
            // The panel may be deleted between the paint and the post; the QPointer is null then.
            if (panel) {
                panel->selectSessionConversation();
            }
        });
    }
}

void SessionChatPanel::applyTheme()
{
    const WindowTheme& theme = MyTheme::current(m_root->instance);
    m_title->setFont(theme.text.titleLarge);
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme.scheme.onSurface.name()));
    // Replaces the whole style, so the icon, size and margins from the constructor are given again
    // along with the colour.
    m_close->setButtonStyle(
        ChatGlyphButtonStyle{icons::kClose, 20, theme.scheme.onSurfaceVariant, QColor(), QMargins(6, 6, 6, 6)});
}

void SessionChatPanel::applyTexts()
{
    m_title->setText(QString::fromStdString(translate(m_root->instance, "Chat")));
    m_close->setToolTip(QString::fromStdString(translate(m_root->instance, "Close")));
    // The button shows only a glyph, so its name for screen readers comes from the tooltip, which
    // has to be set first.
    m_close->setAccessibleName(m_close->toolTip());
}

void SessionChatPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        applyTexts();
    } else if (event->type() == QEvent::PaletteChange) {
        applyTheme();
    }
    QWidget::changeEvent(event);
}

} // namespace ui
