#pragma once

// The card of one incoming connection when no special card applies: the header, the permission
// board (not for file-transfer, port-forward and terminal sessions, nor for an ended one) and,
// at the bottom, the control panel.

#include "client_view.h"

namespace ui::cm {

class CmControlPanel;
class CmHeader;
class PermissionBoard;

class ClientCard : public ClientView
{
public:
    ClientCard(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent = nullptr);

    CmHeader& header() const { return *m_header; }
    // Hidden while the client shows no board.
    PermissionBoard& board() const { return *m_board; }
    CmControlPanel& panel() const { return *m_panel; }

protected:
    void refresh() override;

private:
    CmHeader* m_header;
    PermissionBoard* m_board;
    CmControlPanel* m_panel;
};

} // namespace ui::cm
