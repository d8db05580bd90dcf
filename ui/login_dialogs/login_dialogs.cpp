#include "login_dialogs.h"

namespace ui {

Task<void> waitForApprovalDialog(bridge::SessionId, OverlayDialogManager&)
{
    co_return;
}

Task<void> enterPasswordDialog(bridge::SessionId, OverlayDialogManager&)
{
    co_return;
}

Task<void> wrongPasswordDialog(bridge::SessionId, OverlayDialogManager&)
{
    co_return;
}

Task<void> enterUserLoginDialog(bridge::SessionId, OverlayDialogManager&)
{
    co_return;
}

Task<void> enterUserLoginAndPasswordDialog(bridge::SessionId, OverlayDialogManager&)
{
    co_return;
}

Task<void> enter2FaDialog(bridge::SessionId, OverlayDialogManager&)
{
    co_return;
}

} // namespace ui
