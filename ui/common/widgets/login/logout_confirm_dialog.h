#pragma once

// The sign-out's confirmation: OK closes it at once and then signs out (with the account
// model's loading box); Cancel and Escape only close it.

#include <ui_instance.h>

namespace ui {

void logOutConfirmDialog(UiInstance& instance);

} // namespace ui
