#pragma once

// The connection-end audit dialog a tab shows before it closes. The dialog itself is not built
// yet: until it is, this seam answers "not cancelled" and records what was asked, and tests
// script the answer through `TabAuditDialogSeam`.

#include <desktop_tab_controller.h>
#include <task.h>
#include <ui_instance.h>

#include <string>
#include <vector>

namespace ui {

struct TabAuditDialogSeam
{
    bool cancelled = false;
    std::vector<std::string> asked;
};

// The window's seam, made on first use.
TabAuditDialogSeam& tabAuditDialogSeam(UiInstance& instance);

// True when the user cancelled the close of the tab `key`.
Task<bool> desktopTryShowTabAuditDialogCloseCancelled(UiInstance& instance, std::string key,
                                                      DesktopTabController& controller);

} // namespace ui
