#pragma once

// The home page's warning that the device still has the password it was built with.

#include <ui_instance.h>

#include <QWidget>

namespace ui {

// Asks the core isPresetPassword: a progress indicator while it waits, "Error: " and the error
// when it fails, the warning when the answer is true and the build-in option
// "remove-preset-password-warning" is exactly "N", else nothing.
QWidget* buildPresetPasswordWarning(UiInstance& instance);

} // namespace ui
