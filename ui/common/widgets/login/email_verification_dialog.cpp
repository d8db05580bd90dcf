/*
 * Shows a dialog that asks for an e-mailed code and completes the sign-in with it. The coroutine
 * builds the dialog, waits for it and reduces the outcome to true or nothing. Inside the widget,
 * verifying and resending are spawned tasks that share one in-progress flag, so they exclude each
 * other. A one-second timer counts down to the next allowed resend, and refresh() derives the
 * state of buttons, progress bar and error from the fields.
 */
#include "email_verification_dialog.h"

#include "sign_in_helpers.h"

#include <custom_alert_dialog.h>
#include <dialog_manager.h>
#include <dialog_parts.h>
#include <ffi.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <palette_roles.h>
#include <translate_options.h>
#include <ui_log.h>

#include <QPointer>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kMaxWidth = 300;
constexpr std::int64_t kTickMs = 1000;

} // namespace

Task<std::optional<bool>> emailVerificationDialog(UiInstance& instance, std::string email, ResendCode resend)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        co_return std::nullopt;
    }
    // The dialog owns the widget's lifetime, so after the wait it may or may not still exist; the
    // guarded pointer tells which.
    QPointer<EmailVerificationDialog> opened;
    auto shown = root->dialogManager().show<bool>(
        [&instance, &opened, email = std::move(email), resend = std::move(resend)](DialogContext<bool>& context) {
            auto close = [context](std::optional<bool> v) mutable { context.close(v); };
            auto* content = new EmailVerificationDialog(instance, email, resend, close);
            opened = content;
            AlertDialogSpec spec;
            spec.title = dialogTitle(instance, "Verification code");
            spec.content = content;
            spec.contentBoxConstraints = BoxConstraints::upTo(kMaxWidth);
            spec.actions = {
                dialogButton(
                    instance, "Cancel", [close]() mutable { close(std::nullopt); }, DialogButtonOptions::outline()),
                content->resendButton(), content->verifyButton()};
            // Submitting from the dialog bypasses the Verify button, so the check that the code is
            // complete is repeated here.
            spec.onSubmit = [content = QPointer<EmailVerificationDialog>(content)] {
                if (content && content->codeReady()) {
                    content->onVerify();
                }
            };
            spec.onCancel = [close]() mutable { close(std::nullopt); };
            fitDialogToContent(instance, content);
            return new CustomAlertDialog(instance, std::move(spec));
        });
    auto outcome = co_await shown;
    // If the widget outlives the dialog's result, this stops its countdown.
    if (opened) {
        opened->markClosed();
    }
    if (!outcome) {
        log::warn("login", "the verification dialog failed: " + outcome.error().text);
        co_return std::nullopt;
    }
    // Cancelling and a failed dialog both end as nullopt, so callers need to test for true alone.
    co_return outcome.value() == true ? std::optional<bool>(true) : std::nullopt;
}

EmailVerificationDialog::EmailVerificationDialog(UiInstance& instance, std::string email, ResendCode resend,
                                                 Close close, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_email(std::move(email))
    , m_resendAction(std::move(resend))
    , m_close(std::move(close))
{
    setObjectName("emailVerificationDialog");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* icon = IconGlyph::label(icons::kMail, 18, MyTheme::current(instance).scheme.onSurfaceVariant);
    auto* address = new DialogTextField({.title = "Email", .prefixIcon = icon}, this);
    address->setObjectName("verificationEmail");
    address->edit().setText(QString::fromStdString(m_email));
    address->edit().setReadOnly(true);
    m_code = new DialogEmailCodeField(instance,
                                      {.errorText = std::nullopt,
                                       .onChanged =
                                           [this] {
                                               // An edited code makes the last error and the resend
                                               // notice out of date.
                                               m_error.reset();
                                               m_info->hide();
                                               if (m_code) {
                                                   m_code->setOwnerError(std::nullopt);
                                               }
                                               refresh();
                                           },
                                       .onReady = [this] { onVerify(); }},
                                      this);
    m_code->setObjectName("verificationCode");
    m_info = new QLabel(this);
    m_info->setObjectName("verificationInfo");
    m_info->setWordWrap(true);
    roles::setTextColor(*m_info, MyTheme::current(instance).scheme.primary);
    m_info->hide();
    m_progress = linearProgress(false);
    column->addWidget(address);
    column->addWidget(m_code);
    column->addWidget(m_info);
    column->addWidget(m_progress);

    // Neither button is put in this column: emailVerificationDialog() fetches them and hands them
    // to the dialog as actions.
    m_resend = dialogButton(
        instance, "Send the code again", [this] { onResend(); }, DialogButtonOptions::outline());
    m_resend->setObjectName("verificationResend");
    m_verify = dialogButton(instance, "Verify", [this] { onVerify(); });
    // Comes last because it calls refresh(), which uses both buttons, the progress bar and the
    // code field. It also means that resending is locked when the dialog opens.
    startCountdown();
}

EmailVerificationDialog::~EmailVerificationDialog()
{
    m_timer.cancel();
}

bool EmailVerificationDialog::codeReady() const
{
    return m_code->isReady();
}

void EmailVerificationDialog::markClosed()
{
    m_closed = true;
    m_timer.cancel();
}

void EmailVerificationDialog::startCountdown()
{
    // A countdown still running is stopped first; two timers would take off two seconds each
    // second.
    m_timer.cancel();
    m_secondsLeft = kResendSeconds;
    // The guarded pointer turns a tick that arrives after the widget is gone into a no-op.
    m_timer = m_instance.scheduler().periodic(kTickMs, [self = QPointer<EmailVerificationDialog>(this)] {
        if (self) {
            self->tick();
        }
    });
    refresh();
}

void EmailVerificationDialog::tick()
{
    if (m_closed) {
        m_timer.cancel();
        return;
    }
    --m_secondsLeft;
    // With 1 second left, this tick reaches 0, stops the timer, and the refresh below unlocks the
    // resend button.
    if (m_secondsLeft <= 0) {
        m_secondsLeft = 0;
        m_timer.cancel();
    }
    refresh();
}

void EmailVerificationDialog::refresh()
{
    // The label and the lock follow the same counter: while seconds remain the button shows them
    // and stays disabled. At 0 it shows the plain text, but a running request still keeps it
    // disabled.
    m_resend->setText(m_secondsLeft > 0
                          ? QString::fromStdString(translateWith(m_instance, "varno-resend-in",
                                                                 {{"seconds", std::to_string(m_secondsLeft)}}))
                          : signInText(m_instance, "Send the code again"));
    m_resend->setEnabled(!m_inProgress && m_secondsLeft == 0);
    m_verify->setEnabled(codeReady());
    m_progress->setVisible(m_inProgress);
    m_code->setOwnerError(m_error);
}

void EmailVerificationDialog::setInProgress(bool on)
{
    m_inProgress = on;
    refresh();
}

void EmailVerificationDialog::onVerify()
{
    // A completed code, the Verify button and the dialog's submit can all arrive here for the same
    // code; the first one starts the request and the others are dropped.
    if (m_inProgress) {
        return;
    }
    // Set before the task is spawned, so that nothing can start a second request in between.
    setInProgress(true);
    m_instance.spawn(verify(m_code->edit().text().toStdString()), "verify e-mail");
}

Task<void> EmailVerificationDialog::verify(std::string code)
{
    QPointer<EmailVerificationDialog> self(this);
    UiInstance& instance = m_instance;
    FFI* root = globalFFI(instance);
    if (!root) {
        co_return;
    }
    auto answer = co_await root->userModel.verifyEmail(m_email, std::move(code));
    // The dialog can be closed while the server answers; its members must not be touched then.
    if (!self) {
        co_return;
    }
    if (!answer) {
        m_error = accountFailureText(instance, answer.error(), errorPrefix(instance));
    } else if (co_await setLoggedInBy(instance, *answer)) {
        // Finishing the sign-in suspends again, so the widget is checked once more before closing.
        if (self) {
            m_close(true);
        }
        co_return;
    } else {
        m_error = signInText(instance, "Unexpected server response");
    }
    // Besides unlocking the dialog, this refreshes it, which is what puts the stored error on the
    // code field.
    setInProgress(false);
}

void EmailVerificationDialog::onResend()
{
    // Repeats the button's own conditions, so a call that does not depend on its enabled state is
    // held to them too.
    if (m_inProgress || m_secondsLeft > 0) {
        return;
    }
    m_error.reset();
    m_info->hide();
    setInProgress(true);
    m_instance.spawn(resend(), "resend code");
}

Task<void> EmailVerificationDialog::resend()
{
    QPointer<EmailVerificationDialog> self(this);
    UiInstance& instance = m_instance;
    auto answer = co_await m_resendAction();
    if (!self) {
        co_return;
    }
    if (answer) {
        m_info->setText(signInText(instance, "The code has been sent again"));
        m_info->show();
        // Only a successful resend locks the button again for kResendSeconds. After a failure the
        // counter is still 0, so the user can retry as soon as the request ends.
        startCountdown();
    } else {
        m_error = accountFailureText(instance, answer.error(), errorPrefix(instance));
    }
    setInProgress(false);
}

} // namespace ui
