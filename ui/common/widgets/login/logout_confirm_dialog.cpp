/*
 * Shows a confirmation built by the dialog manager, whose two actions end in the context's close.
 * The OK button and a submit share one callback, and the Cancel button and a cancel share the
 * other. Without a global root nothing is shown, and the dialog's own result is discarded.
 */
#include "logout_confirm_dialog.h"

#include <custom_alert_dialog.h>
#include <dialog_manager.h>
#include <dialog_parts.h>
#include <ffi.h>
#include <translate_options.h>
#include <user_model.h>

#include <QLabel>

namespace ui {

namespace {
constexpr int kMaxWidth = 500;
} // namespace

void logOutConfirmDialog(UiInstance& instance)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        return;
    }
    (void)root->dialogManager().show<bool>([&instance](DialogContext<bool>& context) {
        auto cancel = [context]() mutable { context.close(); };
        auto ok = [context, &instance]() mutable {
            context.close(true);
            // The instance is a parameter, not a capture: a coroutine keeps its parameters in its
            // frame, while captures would die with this temporary lambda. The root is looked up
            // again when the task runs.
            instance.spawn(
                [](UiInstance& in) -> Task<void> {
                    if (FFI* r = globalFFI(in)) {
                        co_await r->userModel.logOut();
                    }
                }(instance),
                "log out");
        };
        auto* text = new QLabel(QString::fromStdString(translate(instance, "logout_tip")));
        text->setObjectName("logoutTip");
        text->setWordWrap(true);
        AlertDialogSpec spec;
        spec.content = text;
        spec.contentBoxConstraints = BoxConstraints::upTo(kMaxWidth);
        spec.actions = {dialogButton(instance, "Cancel", cancel, DialogButtonOptions::outline()),
                        dialogButton(instance, "OK", ok)};
        spec.onSubmit = ok;
        spec.onCancel = cancel;
        return new CustomAlertDialog(instance, std::move(spec));
    });
}

} // namespace ui
