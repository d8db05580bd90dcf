/*
 * Maps one connection's state to a card kind and keeps the matching widget in the host's layout.
 * Each change signal of the server model runs follow(), which looks the client up by id, works out
 * the kind and rebuilds the card when it differs from the stored one.
 */
#include "connection_card.h"

#include "approval_card.h"
#include "card_choice.h"
#include "client_card.h"
#include "controlled_panel.h"
#include "disconnected_card.h"

#include <QLayout>

namespace ui::cm {

// The ended state is tested before the authorised one, so a remote client with both flags set gets
// `ended`, not `dockPanel`.
ConnectionCardKind connectionCardKind(const Client& client, std::string_view approveMode)
{
    if (client.type() == ClientType::remote) {
        if (client.disconnected) {
            return ConnectionCardKind::ended;
        }
        if (client.authorized) {
            return ConnectionCardKind::dockPanel;
        }
        if (waitsForClick(client, approveMode)) {
            return ConnectionCardKind::approval;
        }
    }
    return ConnectionCardKind::client;
}

ConnectionCard::ConnectionCard(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget& host)
    : QObject(&host)
    , m_instance(instance)
    , m_server(&server)
    , m_host(host)
    , m_connId(connId)
{
    connect(&server, &RxBase::changed, this, [this] { follow(); });
    follow();
}

void ConnectionCard::drop()
{
    // Deletion is deferred, so the model is cut off first: a change arriving in between would
    // otherwise let follow() put a new card into the host.
    if (m_server) {
        m_server->disconnect(this);
    }
    removeCard();
    deleteLater();
}

void ConnectionCard::removeCard()
{
    if (m_card) {
        m_host.layout()->removeWidget(m_card);
        m_card->hide();
        m_card->deleteLater();
        m_card = nullptr;
    }
}

void ConnectionCard::follow()
{
    Client* client = m_server ? m_server->findClient(m_connId) : nullptr;
    // A client that is gone leaves the present card and kind as they are; drop() takes the card
    // away.
    if (!client) {
        return;
    }
    const auto kind = connectionCardKind(*client, m_server->approveMode);
    if (kind == m_kind) {
        return;
    }
    // Stored before the card is built, so a nested follow() that finds the same kind returns early
    // instead of building a second card.
    m_kind = kind;
    removeCard();
    ServerModel& server = *m_server;
    switch (kind) {
    case ConnectionCardKind::ended:
        m_card = new DisconnectedCard(m_instance, server, m_connId, &m_host);
        break;
    case ConnectionCardKind::dockPanel:
        m_card = new ControlledPanel(m_instance, server, m_connId, &m_host);
        break;
    case ConnectionCardKind::approval:
        m_card = new ApprovalCard(m_instance, server, m_connId, &m_host);
        break;
    case ConnectionCardKind::client:
        m_card = new ClientCard(m_instance, server, m_connId, &m_host);
        break;
    }
    m_host.layout()->addWidget(m_card);
    m_card->show();
}

} // namespace ui::cm
