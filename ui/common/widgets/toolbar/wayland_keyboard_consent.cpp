/*
 * Shows the consent dialog and runs what its controls start. One shared ConsentDialog is captured
 * by the widget callbacks and by both coroutines, and its busy and closed flags decide what may
 * still happen. OK or Enter leads through submit to enableAndContinue, which awaits the action,
 * allows keyboard input, optionally stores the choice, suppresses further prompts and closes. A
 * second task waits for the dialog's future and marks the state closed however the dialog ended.
 */
#include "wayland_keyboard_consent.h"

#include "session_menu_state.h"
#include "session_reads.h"

#include <custom_alert_dialog.h>
#include <dialog_manager.h>
#include <ffi.h>
#include <msg_box.h>
#include <platform_ffi.h>
#include <toasts.h>
#include <translate_options.h>
#include <url_opener.h>

#include <ui_log.h>

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace ui {
namespace {

using toolbar::kLogTarget;

constexpr const char* kWaylandKeyboardOption = "allow-wayland-keyboard";
constexpr int kGapPx = 6;

// The session is held weakly, so a waiting action does not keep it alive; each use has to lock it
// first. The widgets are QPointers because this state can outlive them.
struct ConsentDialog
{
    ConsentDialog(UiInstance& instance, std::weak_ptr<FFI> root, std::string sessionId, std::string peerId,
                  ConsentAction consent)
        : instance(instance)
        , root(std::move(root))
        , sessionId(std::move(sessionId))
        , peerId(std::move(peerId))
        , consent(std::move(consent))
    {}

    UiInstance& instance;
    std::weak_ptr<FFI> root;
    const std::string sessionId;
    const std::string peerId;
    const ConsentAction consent;
    bool remember = false;
    // Set when OK starts the action and cleared only if the action fails; after a success it stays
    // set until the dialog closes.
    bool busy = false;
    bool closed = false;
    QPointer<QPushButton> link;
    QPointer<QCheckBox> rememberBox;
    QPointer<QPushButton> cancel;
    QPointer<QPushButton> ok;

    // Every state change goes through here: none once the dialog is closed, and one that fails
    // is only logged.
    void setState(const std::function<void()>& change)
    {
        if (closed) {
            return;
        }
        try {
            change();
            refresh();
        } catch (const std::exception& e) {
            log::debug(kLogTarget, std::string("wayland keyboard consent state change failed: ") + e.what());
        }
    }

    void refresh()
    {
        // A control that is not built yet or already destroyed reads as null and is skipped.
        for (QWidget* control : {static_cast<QWidget*>(link), static_cast<QWidget*>(rememberBox),
                                 static_cast<QWidget*>(cancel), static_cast<QWidget*>(ok)}) {
            if (control) {
                control->setEnabled(!busy);
            }
        }
        // Setting the box emits toggled, which comes back here through setState. The comparison
        // ends that loop: a user's tick sets remember to true, the box already matches, and
        // nothing more is emitted.
        if (rememberBox && rememberBox->isChecked() != remember) {
            rememberBox->setChecked(remember);
        }
    }

    void closeDialog()
    {
        if (closed) {
            return;
        }
        // Set before the dismissal, so whatever the dismissal triggers already sees the dialog as
        // closed. If the session is gone, only the flag changes.
        closed = true;
        if (auto r = root.lock()) {
            r->dialogManager().dismissByTag(waylandKeyboardConsentTag(sessionId));
        }
    }
};

Task<void> enableAndContinue(std::shared_ptr<ConsentDialog> d)
{
    // Checked again inside the task, so a second submit that was spawned before busy was set does
    // nothing.
    if (d->busy || d->closed) {
        co_return;
    }
    d->setState([&] { d->busy = true; });
    // A lambda coroutine reads its captures from the callable it was started from, so this copy
    // stays in the frame until the await is over.
    auto action = d->consent;
    auto pending = action();
    auto outcome = co_await std::move(pending);
    if (!outcome) {
        log::warn(kLogTarget, "Failed to enable Wayland keyboard input consent: " + outcome.error().message);
        // Makes the controls usable again for another try. If the dialog was closed during the
        // wait, setState drops the change.
        d->setState([&] { d->busy = false; });
        co_return;
    }
    if (auto r = d->root.lock()) {
        r->inputModel.keyboardInputAllowed = true;
    }
    bool persistFailed = false;
    // The box is disabled while busy, so this is the choice as it stood when OK was pressed. It is
    // stored for the peer, in the option's own text for "on".
    if (d->remember) {
        const auto on = bool2option(d->instance, kWaylandKeyboardOption, true);
        auto stored = co_await callCore(
            d->instance, [&](auto& core) { return core.mainSetPeerOption(d->peerId, kWaylandKeyboardOption, on); });
        if (!stored) {
            log::warn(kLogTarget, "Failed to persist Wayland keyboard input consent: " + stored.error().message);
            // A failed store undoes nothing: input stays allowed, the prompt is still suppressed
            // and the dialog still closes. The flag only holds the toast back until after the
            // close.
            persistFailed = true;
        }
    }
    // Done with or without "remember", and keyed by session, so a new session to the same peer
    // asks again unless the choice was stored.
    setWaylandKeyboardPromptSuppressedForConnection(d->instance, d->sessionId);
    d->closeDialog();
    if (persistFailed) {
        showToast(d->instance, translate(d->instance, "Failed"));
    }
}

void submit(const std::shared_ptr<ConsentDialog>& d)
{
    if (!d->busy && !d->closed) {
        d->instance.spawn(enableAndContinue(d), "wayland keyboard consent");
    }
}

// Ignored while the action runs, so the dialog cannot be cancelled underneath it. closeDialog
// itself copes with a repeated call.
void cancel(const std::shared_ptr<ConsentDialog>& d)
{
    if (!d->busy) {
        d->closeDialog();
    }
}

// The callbacks own the state through d, while d only points weakly at the widgets, so there is no
// ownership cycle and both are freed once the dialog and tasks end.
QWidget* buildDialog(const std::shared_ptr<ConsentDialog>& d)
{
    auto& instance = d->instance;
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        msgboxContent(instance, "", "wayland-keyboard-input-disabled-tip", "wayland-keyboard-input-consent-tip"));
    layout->addSpacing(kGapPx);

    auto* link = new QPushButton(QString::fromStdString(translate(instance, "Why this happens")));
    link->setObjectName("waylandConsentWhy");
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    auto font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    link->setStyleSheet("QPushButton { border: none; padding: 0; text-align: left; }");
    QObject::connect(link, &QPushButton::clicked, link, [d] {
        if (!d->busy) {
            openWaylandKeyboardIssueUrl(d->instance);
        }
    });
    layout->addWidget(link, 0, Qt::AlignLeft);
    layout->addSpacing(kGapPx);

    auto* remember = new QCheckBox(QString::fromStdString(translate(instance, "remember-wayland-keyboard-choice-tip")));
    remember->setObjectName("waylandConsentRemember");
    remember->setChecked(d->remember);
    // setState runs the change before it returns, so capturing the local "on" by reference is
    // fine.
    QObject::connect(remember, &QCheckBox::toggled, remember, [d](bool on) { d->setState([&] { d->remember = on; }); });
    layout->addWidget(remember);

    auto* cancelButton = dialogButton(
        instance, "Cancel", [d] { cancel(d); }, DialogButtonOptions::outline());
    cancelButton->setObjectName("waylandConsentCancel");
    auto* okButton = dialogButton(instance, "OK", [d] { submit(d); });
    okButton->setObjectName("waylandConsentOk");
    // The pointers have to be in place before refresh(), which applies the current busy and
    // remember state through them.
    d->link = link;
    d->rememberBox = remember;
    d->cancel = cancelButton;
    d->ok = okButton;
    d->refresh();

    AlertDialogSpec spec;
    spec.content = body;
    spec.actions = {cancelButton, okButton};
    spec.contentBoxConstraints = BoxConstraints::upTo(kWaylandConsentMaxWidth);
    // The keyboard takes the same two functions as the buttons. Disabling the buttons does not
    // stop Enter and Esc; the busy checks in submit and cancel do.
    spec.onSubmit = [d] { submit(d); };
    spec.onCancel = [d] { cancel(d); };
    auto* dialog = new CustomAlertDialog(instance, std::move(spec));
    dialog->setObjectName("waylandKeyboardConsent");
    return dialog;
}

// Covers closes that bypass closeDialog, such as the dialog manager dismissing everything. Without
// it a late setState would still act on a dialog that is gone.
Task<void> markClosedWhenDone(std::shared_ptr<ConsentDialog> d, DialogFuture<bool> future)
{
    (void)co_await future;
    d->closed = true;
}

} // namespace

std::string waylandKeyboardConsentTag(const std::string& sessionId)
{
    return "wayland-keyboard-consent-" + sessionId;
}

// The root must not be null: it is dereferenced at once, and only the stored reference to it is
// weak.
void showWaylandKeyboardInputWarningDialog(const std::string& sessionId, const std::shared_ptr<FFI>& root,
                                           const std::string& peerId, ConsentAction consent)
{
    auto& instance = root->instance;
    auto d = std::make_shared<ConsentDialog>(instance, root, sessionId, peerId, std::move(consent));
    auto future = root->dialogManager().show<bool>([d](DialogContext<bool>&) { return buildDialog(d); },
                                                   waylandKeyboardConsentTag(sessionId), false, false);
    instance.spawn(markClosedWhenDone(d, std::move(future)), "wayland keyboard consent");
}

std::string waylandKeyboardIssueUrl()
{
    return VARNO_WAYLAND_KEYBOARD_ISSUE_URL;
}

void openWaylandKeyboardIssueUrl(UiInstance& instance)
{
    // Failure arrives in two ways, a false return or an exception, and both end in the log, so the
    // click handler does not throw for either.
    try {
        if (!urlOpener(instance).open(waylandKeyboardIssueUrl())) {
            log::warn(kLogTarget, "Failed to open Wayland keyboard issue URL");
        }
    } catch (const std::exception& e) {
        log::warn(kLogTarget, std::string("Failed to open Wayland keyboard issue URL: ") + e.what());
    }
}

} // namespace ui
