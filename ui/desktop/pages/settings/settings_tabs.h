#pragma once

// The settings page's sections: their keys, the keys this build offers (worked out once per
// main window, then kept), the access modes of the Security section, and `switch2page`, which
// moves an open page to a section or opens the page on it.

#include <ui_instance.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum class SettingsTabKey
{
    general,
    safety,
    network,
    display,
    account,
    printer,
    about,
};

inline constexpr SettingsTabKey kAllSettingsTabKeys[] = {
    SettingsTabKey::general, SettingsTabKey::safety,  SettingsTabKey::network, SettingsTabKey::display,
    SettingsTabKey::account, SettingsTabKey::printer, SettingsTabKey::about,
};

// "general", "safety", …
std::string settingsTabKeyName(SettingsTabKey key);
// "SettingsTabKey.general", …
std::string settingsTabKeyText(SettingsTabKey key);
std::optional<SettingsTabKey> settingsTabKeyFromName(std::string_view name);
// The translation key of the tab's label: "General", "Security", "Network", …
std::string settingsTabLabel(SettingsTabKey key);

// The offered sections in display order: General unless "hide-general-settings", Security
// unless outgoing-only, settings disabled or "hide-security-settings", Account unless accounts
// are disabled, About always. Asked of the core at the first use in this window, then kept.
const std::vector<SettingsTabKey>& tabKeys(UiInstance& instance);

// The access mode of the Security section, from the option "access-mode".
enum class AccessMode
{
    custom,
    full,
    view,
};
// "full" and "view" name their modes; any other text is custom.
AccessMode accessModeOf(std::string_view option);
// "_AccessMode.custom", …
std::string accessModeText(AccessMode mode);

// Opens the settings page on a section; the main window's tab page installs it
// (`DesktopTabPage::onAddSetting`). Without one, opening does nothing.
using SettingsOpener = std::function<void(SettingsTabKey initialPage)>;
void setSettingsOpener(UiInstance& instance, SettingsOpener opener);
void openSettings(UiInstance& instance, SettingsTabKey initialPage);

// Shows an offered section: the open page jumps to it (the Home tab comes to the front); a
// closed page opens on it. A key the build does not offer does nothing; a failure is logged.
void switch2page(UiInstance& instance, SettingsTabKey key);

} // namespace ui
