#pragma once

// The section switch: the body of every settings key. General and Security are built here; the
// other sections register their factories in the window's registry, and until one is registered
// a key's body is an empty page.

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
