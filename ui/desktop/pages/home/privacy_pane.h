#pragma once

// The system settings' privacy panes the permission notices open. On this build the opener
// records the link and opens nothing: there are no such settings here.

#include <ui_instance.h>

#include <string>
#include <vector>

namespace ui {

// "x-apple.systempreferences:com.apple.preference.security?" + anchor.
std::string privacyPaneLink(const std::string& anchor);
// Opens the pane of `anchor` ("Privacy_ScreenCapture", "Privacy_Accessibility"); not awaited.
void openMacPrivacyPane(UiInstance& instance, const std::string& anchor);

struct PrivacyPaneLinks
{
    std::vector<std::string> opened;
};
PrivacyPaneLinks& privacyPaneLinks(UiInstance& instance);

} // namespace ui
