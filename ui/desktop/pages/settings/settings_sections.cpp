#include "settings_sections.h"

#include "general_settings.h"
#include "security_settings.h"

#include <map>

namespace ui {
namespace {

struct RegisteredSections
{
    std::map<SettingsTabKey, SettingsSectionFactory> factories;
};

// The bodies that the Display, Network, Printer, Account and About sections fill in.
QWidget* emptySection()
{
    return new QWidget;
}

QWidget* build(UiInstance& instance, SettingsTabKey key)
{
    if (auto sections = instance.registry().find<RegisteredSections>()) {
        if (auto it = sections->factories.find(key); it != sections->factories.end() && it->second) {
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
    case SettingsTabKey::display:
    case SettingsTabKey::account:
    case SettingsTabKey::printer:
    case SettingsTabKey::about:
        return emptySection();
    }
    return emptySection();
}

} // namespace

void registerSettingsSection(UiInstance& instance, SettingsTabKey key, SettingsSectionFactory factory)
{
    instance.registry().permanent<RegisteredSections>().factories[key] = std::move(factory);
}

QWidget* settingsSectionFor(UiInstance& instance, SettingsTabKey key)
{
    QWidget* body = build(instance, key);
    body->setObjectName(QString::fromStdString("settingsSection:" + settingsTabKeyName(key)));
    return body;
}

} // namespace ui
