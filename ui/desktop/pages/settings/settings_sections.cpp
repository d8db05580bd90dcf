/*
 * Produces the widget that fills one settings section. The request first looks in a table of
 * factories kept in the instance's registry, then falls back to the built-in class for the key,
 * and the finished body gets an object name made from the key. Because the table belongs to the
 * instance, a replacement made for one window leaves other instances alone.
 */
#include "settings_sections.h"

#include "account_about_settings.h"
#include "display_settings.h"
#include "general_settings.h"
#include "network_settings.h"
#include "printer_settings.h"
#include "security_settings.h"

#include <map>

namespace ui {
namespace {

struct RegisteredSections
{
    std::map<SettingsTabKey, SettingsSectionFactory> factories;
};

QWidget* build(UiInstance& instance, SettingsTabKey key)
{
    if (auto sections = instance.registry().find<RegisteredSections>()) {
        if (auto it = sections->factories.find(key); it != sections->factories.end() && it->second) {
            // A factory may return null to decline, and the built-in section is then built
            // instead.
            if (QWidget* body = it->second(instance)) {
                return body;
            }
        }
    }
    switch (key) {
    case SettingsTabKey::general:
        return new GeneralSettings(instance);
    case SettingsTabKey::safety:
        return new SecuritySettings(instance);
    case SettingsTabKey::network:
        return new NetworkSection(instance);
    case SettingsTabKey::display:
        return new DisplaySection(instance);
    case SettingsTabKey::account:
        return new AccountSection(instance);
    case SettingsTabKey::printer:
        return new PrinterSection(instance);
    case SettingsTabKey::about:
        return new AboutSection(instance);
    }
    // Reached only by a value outside the enumerators. The plain widget keeps the result non-null,
    // which settingsSectionFor needs when it names the body.
    return new QWidget;
}

} // namespace

void registerSettingsSection(UiInstance& instance, SettingsTabKey key, SettingsSectionFactory factory)
{
    // A second registration for a key overwrites the first. An empty function brings the built-in
    // section back, since build tests the function before it calls it.
    instance.registry().permanent<RegisteredSections>().factories[key] = std::move(factory);
}

QWidget* settingsSectionFor(UiInstance& instance, SettingsTabKey key)
{
    QWidget* body = build(instance, key);
    body->setObjectName(QString::fromStdString("settingsSection:" + settingsTabKeyName(key)));
    return body;
}

} // namespace ui
