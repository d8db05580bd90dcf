/*
 * Stacks header, permission board and control panel in one column and decides only whether the
 * board shows. The three parts get the same server model and connection id as the card.
 */
#include "client_card.h"

#include "card_rules.h"
#include "cm_header.h"
#include "control_panel.h"
#include "permission_board.h"

#include <QVBoxLayout>

namespace ui::cm {

ClientCard::ClientCard(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent)
    : ClientView(instance, server, connId, parent)
    , m_header(new CmHeader(instance, server, connId, this))
    , m_board(new PermissionBoard(instance, server, connId, this))
    , m_panel(new CmControlPanel(instance, server, connId, this))
{
    setObjectName("clientCard");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    column->addWidget(m_header);
    column->addWidget(m_board);
    column->addStretch(1);
    column->addWidget(m_panel);
    // The base only connects to later changes, so the first state has to be applied here, once the
    // board exists.
    refresh();
}

void ClientCard::refresh()
{
    // With the record gone the board keeps its last visibility.
    if (const Client* c = client()) {
        m_board->setVisible(showsPermissionBoard(*c));
    }
}

} // namespace ui::cm
