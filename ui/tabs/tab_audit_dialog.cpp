#include "tab_audit_dialog.h"

namespace ui {

TabAuditDialogSeam& tabAuditDialogSeam(UiInstance& instance)
{
    return instance.registry().permanent<TabAuditDialogSeam>();
}

Task<bool> desktopTryShowTabAuditDialogCloseCancelled(UiInstance& instance, std::string key, DesktopTabController&)
{
    auto& seam = tabAuditDialogSeam(instance);
    seam.asked.push_back(std::move(key));
    co_return seam.cancelled;
}

} // namespace ui
