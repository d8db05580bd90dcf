#pragma once

// The card of one incoming connection, by the client's state: an ended remote-desktop session
// gets the ended-session card, an authorised one the dock panel, one waiting for a click the
// approval card, and every other (other kinds, or waiting in "password" mode) the client card.
// The holder keeps the card while the kind stays and replaces it (later: a card's own action may
// have changed the model) when the kind changes. It is no widget: the card lies in its host's
// layout itself, with no box around it to lay out, style and show.

#include <client.h>
#include <server_model.h>
#include <ui_instance.h>

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string_view>

namespace ui::cm {

enum class ConnectionCardKind
{
    ended,
    dockPanel,
    approval,
    client,
};
ConnectionCardKind connectionCardKind(const Client& client, std::string_view approveMode);

class ConnectionCard : public QObject
{
public:
    // The card goes at the end of `host`'s layout.
    ConnectionCard(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget& host);

    std::int32_t connId() const { return m_connId; }
    std::optional<ConnectionCardKind> kind() const { return m_kind; }
    QWidget* card() const { return m_card; }
    // Takes the card out of its host and lets both go later: the call may come from the card's
    // own action.
    void drop();

private:
    void follow();
    void removeCard();

    UiInstance& m_instance;
    QPointer<ServerModel> m_server;
    QWidget& m_host;
    const std::int32_t m_connId;
    std::optional<ConnectionCardKind> m_kind;
    QPointer<QWidget> m_card;
};

} // namespace ui::cm
