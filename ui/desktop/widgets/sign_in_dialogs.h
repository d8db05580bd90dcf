#pragma once

// The sign-in and sign-out dialogs the account button opens. Until the dialogs are built they
// record that they were asked for (`SignInDialogCalls`, in the instance's registry) and log it.

#include <ui_instance.h>

#include <string>
#include <vector>

namespace ui {

struct SignInDialogCalls
{
    // "loginDialog", "logOutConfirmDialog", in order.
    std::vector<std::string> calls;
};
SignInDialogCalls& signInDialogCalls(UiInstance& instance);

void loginDialog(UiInstance& instance);
void logOutConfirmDialog(UiInstance& instance);

} // namespace ui
