/*
 * Each dialog function appends its own name to one list held by the instance's registry; no window
 * opens, and the caller gets no answer back.
 */
#include "sign_in_dialogs.h"

#include <ui_log.h>

namespace ui {

SignInDialogCalls& signInDialogCalls(UiInstance& instance)
{
    return instance.registry().permanent<SignInDialogCalls>();
}

void loginDialog(UiInstance& instance)
{
    signInDialogCalls(instance).calls.push_back("loginDialog");
    log::debug("ui::home", "loginDialog: the sign-in dialogs are not built yet");
}

void logOutConfirmDialog(UiInstance& instance)
{
    signInDialogCalls(instance).calls.push_back("logOutConfirmDialog");
    log::debug("ui::home", "logOutConfirmDialog: the sign-in dialogs are not built yet");
}

} // namespace ui
