/*
 * Requests go into one list held by the instance's registry; openMacPrivacyPane only appends, so
 * repeated requests for one anchor stay as separate entries in call order.
 */
#include "privacy_pane.h"

#include <ui_log.h>

namespace ui {

std::string privacyPaneLink(const std::string& anchor)
{
    return "x-apple.systempreferences:com.apple.preference.security?" + anchor;
}

PrivacyPaneLinks& privacyPaneLinks(UiInstance& instance)
{
    return instance.registry().permanent<PrivacyPaneLinks>();
}

void openMacPrivacyPane(UiInstance& instance, const std::string& anchor)
{
    const auto link = privacyPaneLink(anchor);
    privacyPaneLinks(instance).opened.push_back(link);
    log::info("ui::home", "privacy pane (not on this system): " + link);
}

} // namespace ui
