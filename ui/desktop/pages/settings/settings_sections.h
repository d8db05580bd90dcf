#pragma once

// The section switch: the body of every settings key. A factory registered in the window's
// registry replaces a key's own section in the pages opened later.

#include "settings_tabs.h"

#include <ui_instance.h>

#include <QWidget>

#include <functional>

namespace ui {

using SettingsSectionFactory = std::function<QWidget*(UiInstance& instance)>;

// Replaces the body of `key` in this window's pages opened from now on.
void registerSettingsSection(UiInstance& instance, SettingsTabKey key, SettingsSectionFactory factory);

// The body of `key`, named "settingsSection:" + the key's name.
QWidget* settingsSectionFor(UiInstance& instance, SettingsTabKey key);

} // namespace ui
