/*
 * Gives the settings sections their names and labels, decides which of them a window offers, and
 * moves the user to one. The offered list is computed on first demand and cached in the instance's
 * registry, and a key's position in it is the page index that switch2page passes to the
 * controller. Opening goes through a callback that has to be installed first.
 */
#include "settings_tabs.h"

#include "settings_page_state.h"

#include <platform_ffi.h>
#include <translate_options.h>

#include <ui_log.h>

#include <algorithm>
#include <exception>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::settings";

struct OfferedTabs
{
    // No value means the core has not been asked yet. A computed list is never empty, because
    // offeredKeys adds the about key without a condition.
    std::optional<std::vector<SettingsTabKey>> keys;
};

struct Opener
{
    SettingsOpener open;
};

// A build flag of the core; a failed question counts as false.
template <class Ask>
bool buildFlag(UiInstance& instance, Ask ask)
{
    return callCore(instance, ask).value_or(false);
}

// Network, display and printer are not added here, so switch2page returns without effect for them
// although they have names and labels. The order of the push_back calls is the display order.
std::vector<SettingsTabKey> offeredKeys(UiInstance& instance)
{
    std::vector<SettingsTabKey> keys;
    // Only the exact text "Y" hides the section. Any other value, an empty one included, keeps it.
    if (buildinOption(instance, "hide-general-settings") != "Y") {
        keys.push_back(SettingsTabKey::general);
    }
    // The || stops at the first true answer, so an outgoing-only build is not asked the other two
    // questions.
    const bool noSecurity = buildFlag(instance, [](auto& core) { return core.isOutgoingOnly(); }) ||
                            buildFlag(instance, [](auto& core) { return core.isDisableSettings(); }) ||
                            buildinOption(instance, "hide-security-settings") == "Y";
    if (!noSecurity) {
        keys.push_back(SettingsTabKey::safety);
    }
    if (!buildFlag(instance, [](auto& core) { return core.isDisableAccount(); })) {
        keys.push_back(SettingsTabKey::account);
    }
    keys.push_back(SettingsTabKey::about);
    return keys;
}

} // namespace

std::string settingsTabKeyName(SettingsTabKey key)
{
    switch (key) {
    case SettingsTabKey::general:
        return "general";
    case SettingsTabKey::safety:
        return "safety";
    case SettingsTabKey::network:
        return "network";
    case SettingsTabKey::display:
        return "display";
    case SettingsTabKey::account:
        return "account";
    case SettingsTabKey::printer:
        return "printer";
    case SettingsTabKey::about:
        return "about";
    }
    return {};
}

std::string settingsTabKeyText(SettingsTabKey key)
{
    return "SettingsTabKey." + settingsTabKeyName(key);
}

std::optional<SettingsTabKey> settingsTabKeyFromName(std::string_view name)
{
    // Searching through settingsTabKeyName keeps both directions in step without a second table.
    // The match is exact and case-sensitive: "safety" is found, "Safety" gives nullopt.
    for (SettingsTabKey key : kAllSettingsTabKeys) {
        if (settingsTabKeyName(key) == name) {
            return key;
        }
    }
    return std::nullopt;
}

std::string settingsTabLabel(SettingsTabKey key)
{
    switch (key) {
    case SettingsTabKey::general:
        return "General";
    case SettingsTabKey::safety:
        return "Security";
    case SettingsTabKey::network:
        return "Network";
    case SettingsTabKey::display:
        return "Display";
    case SettingsTabKey::account:
        return "Account";
    case SettingsTabKey::printer:
        return "Printer";
    case SettingsTabKey::about:
        return "About";
    }
    return {};
}

const std::vector<SettingsTabKey>& tabKeys(UiInstance& instance)
{
    auto& offered = instance.registry().permanent<OfferedTabs>();
    // Options changed after the first call do not alter the list, so page indexes stay stable for
    // the window.
    if (!offered.keys) {
        offered.keys = offeredKeys(instance);
    }
    return *offered.keys;
}

AccessMode accessModeOf(std::string_view option)
{
    if (option == "full") {
        return AccessMode::full;
    }
    if (option == "view") {
        return AccessMode::view;
    }
    return AccessMode::custom;
}

std::string accessModeText(AccessMode mode)
{
    switch (mode) {
    case AccessMode::custom:
        return "_AccessMode.custom";
    case AccessMode::full:
        return "_AccessMode.full";
    case AccessMode::view:
        return "_AccessMode.view";
    }
    return {};
}

void setSettingsOpener(UiInstance& instance, SettingsOpener opener)
{
    instance.registry().permanent<Opener>().open = std::move(opener);
}

void openSettings(UiInstance& instance, SettingsTabKey initialPage)
{
    // Both tests are needed: the entry may be absent, or it may hold an empty function, and
    // calling an empty std::function throws.
    if (auto opener = instance.registry().find<Opener>(); opener && opener->open) {
        opener->open(initialPage);
    }
}

void switch2page(UiInstance& instance, SettingsTabKey key)
{
    try {
        const auto& keys = tabKeys(instance);
        const auto at = std::find(keys.begin(), keys.end(), key);
        if (at == keys.end()) {
            return;
        }
        // Both are looked up before openSettings, so they describe a page that was already open. A
        // page created by the call below is given the key as its initial page and needs no jump.
        auto controller = instance.registry().find<SettingsPageController>(kSettingPageControllerTag);
        auto selected = instance.registry().find<Rx<SettingsTabKey>>(kSettingPageTabKeyTag);
        openSettings(instance, key);
        if (controller && selected) {
            selected->set(key);
            // The index counts offered keys, not enumerators. With general hidden and the rest
            // offered, the list is safety, account, about, so account is page 1.
            controller->jumpToPage(int(at - keys.begin()));
        }
    } catch (const std::exception& e) {
        log::warn(kLogTarget, std::string("switch2page failed: ") + e.what());
    }
}

} // namespace ui
