#pragma once

// The "ID/Relay Server" dialog: the four server values, checked by the core and stored as its
// options in order, and the import and export of the configuration string through the
// clipboard. Every save and check runs in a task of the dialog's instance; a dialog closed
// meanwhile is never touched.

#include "server_config.h"

#include <server_config_buttons.h>

#include <dialog_manager.h>
#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

// Reads the core's options and opens the dialog with them; `onChanged` runs after a save.
Task<void> showServerSettings(UiInstance& instance, OverlayDialogManager& manager,
                              std::function<void()> onChanged = {});
void showServerSettingsWithValue(UiInstance& instance, const ServerConfig& config, OverlayDialogManager& manager,
                                 std::function<void()> onChanged = {});

// Normalises the values (given controllers show them), checks the servers, stores the four
// options; false when a check failed. Changing the API server signs a signed-in user out of
// the old one.
Task<bool> setServerConfig(UiInstance& instance, std::optional<ServerControllers> controllers,
                           std::shared_ptr<ServerErrors> errors, ServerConfig config);
// Applies a configuration string through setServerConfig without waiting for it; the decoded
// record, or none for an empty or unreadable text. Every outcome shows as a toast.
std::optional<ServerConfig> importConfig(UiInstance& instance, std::optional<ServerControllers> controllers,
                                         std::shared_ptr<ServerErrors> errors, std::optional<std::string> text);

// One input of the dialog, with `error` under it while that is not empty.
QWidget* serverSettingsTextFormField(UiInstance& instance, QLineEdit* edit, Rx<std::string>* error);
// The translated label in a box 120 wide, 8 of space, then the field.
QWidget* buildField(const QString& label, QWidget* field);

} // namespace ui
