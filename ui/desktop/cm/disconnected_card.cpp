/*
 * Fills the card with an icon, the text and the button, and starts a one-shot timer; the timer and
 * the button both end in close(). The server model gives the peer's name at the start and is what
 * close() edits. Its change signal leads to followModel(), which can stop the timer but not start
 * it again.
 */
#include "disconnected_card.h"

#include "card_rules.h"
#include "card_surface.h"

#include <fire_core.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <palette_roles.h>
#include <translate_options.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace ui::cm {

DisconnectedCard::DisconnectedCard(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent)
    : CmCard(instance, kRadius, new CardSurface(kRadius), parent)
    , m_instance(instance)
    , m_server(&server)
    , m_connId(connId)
    , m_text(new QLabel(child()))
    , m_close(new QPushButton(QString::fromStdString(translate(instance, "Close")), child()))
{
    setObjectName("disconnectedCard");
    const Client* client = server.findClient(connId);
    auto* row = new QHBoxLayout(child());
    row->setContentsMargins(20, 14, 14, 14);
    row->setSpacing(12);
    if (auto* icon = IconGlyph::label(icons::kCmCallEnd, 24, buttonColor(ButtonLook::red), child())) {
        row->addWidget(icon);
    }
    m_text->setObjectName("sessionEndedText");
    // QLabel's default format detects markup, so a name holding tags would be rendered as rich
    // text.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(QString::fromStdString(
        translateWith(instance, "varno-session-ended-with", {{"name", client ? client->name : std::string()}})));
    m_text->setMaximumWidth(360);
    row->addWidget(m_text, 1);
    m_close->setObjectName("closeButton");
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    roles::setTextColor(*m_close, QColor::fromRgba(kAccent));
    row->addWidget(m_close);

    connect(m_close, &QPushButton::clicked, this, [this] { close(); });
    connect(&server, &RxBase::changed, this, [this] { followModel(); });
    m_timer = instance.scheduler().singleShot(kCloseMs, [this] { close(); });
}

DisconnectedCard::~DisconnectedCard()
{
    // The timer's callback captures this, so it must not fire after the card is gone.
    m_timer.cancel();
}

void DisconnectedCard::followModel()
{
    const Client* client = m_server ? m_server->findClient(m_connId) : nullptr;
    if (!client || !client->disconnected) {
        m_timer.cancel();
    }
}

void DisconnectedCard::close()
{
    // A click before the timeout must not leave a second run pending.
    m_timer.cancel();
    if (!m_server) {
        return;
    }
    const auto& clients = m_server->clients;
    // The ended client still in the list does not count: 5 ended beside 6 live gives true, 5 alone
    // false.
    const bool live = std::any_of(clients.begin(), clients.end(), [](const Client& c) { return !c.disconnected; });
    if (!live) {
        m_instance.mainWindowControl().close();
        return;
    }
    // The core call captures this copy rather than the card, which removeClient() may destroy.
    const std::int32_t id = m_connId;
    m_instance.spawn(fireCore(m_instance, "cmRemoveDisconnectedConnection",
                              [id](auto& core) { return core.cmRemoveDisconnectedConnection(id); }),
                     "cmRemoveDisconnectedConnection");
    // Last: the model may drop this card with the client.
    m_server->removeClient(id);
}

} // namespace ui::cm
