/*
 * Runs a registration from form to signed-in account. The task opens the form in an alert dialog
 * and waits for its close callback; submitting checks the fields, then spawns a request whose
 * answer leads to an error line, the verification dialog or a sign-in. Success closes with true,
 * which resumes the waiting task. The form can be destroyed while a request is pending, so code
 * that resumes later checks a guarded pointer before using it.
 */
#include "register_dialog.h"

#include "email_verification_dialog.h"
#include "login_dialog.h"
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

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kMinWidth = 400;
constexpr std::int64_t kRefocusMs = 100;

DialogTextField* field(UiInstance& instance, QString title, char32_t glyph, bool obscure, QWidget* parent)
{
    auto* icon = IconGlyph::label(glyph, 18, MyTheme::current(instance).scheme.onSurfaceVariant);
    auto* f = new DialogTextField({.title = std::move(title), .prefixIcon = icon, .obscureText = obscure}, parent);
    return f;
}

} // namespace

Task<std::optional<bool>> registerDialog(UiInstance& instance)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        co_return std::nullopt;
    }
    auto shown = root->dialogManager().show<bool>([&instance](DialogContext<bool>& context) {
        // The context is copied into the callback, so the buttons, the cancel handler and the form
        // each hold their own way to close the dialog.
        auto close = [context](std::optional<bool> v) mutable { context.close(v); };
        auto* content = new RegisterDialog(instance, close);
        AlertDialogSpec spec;
        spec.title = dialogTitle(instance, "Registration");
        spec.content = content;
        // The width has a floor of 400 and, with Qt's largest widget size as the maximum, no
        // practical ceiling.
        spec.contentBoxConstraints = BoxConstraints{kMinWidth, QWIDGETSIZE_MAX};
        spec.actions = {dialogButton(
                            instance, "Cancel", [close]() mutable { close(false); }, DialogButtonOptions::outline()),
                        dialogButton(instance, "Sign up", [content = QPointer<RegisterDialog>(content)] {
                            if (content) {
                                content->onRegister();
                            }
                        })};
        // Submitting takes the same path as the Sign up button, and the guarded pointer turns a
        // call after the form's destruction into a no-op.
        spec.onSubmit = [content = QPointer<RegisterDialog>(content)] {
            if (content) {
                content->onRegister();
            }
        };
        spec.onCancel = [close]() mutable { close(false); };
        fitDialogToContent(instance, content);
        return new CustomAlertDialog(instance, std::move(spec));
    });
    auto outcome = co_await shown;
    if (!outcome) {
        log::warn("login", "the registration dialog failed: " + outcome.error().text);
        co_return std::nullopt;
    }
    // The value is itself an optional, so comparing with true leaves out both false and empty. The
    // refresh is awaited first, so a caller that receives true finds it finished.
    if (outcome.value() == true) {
        co_await UserModel::updateOtherModels(instance);
    }
    co_return outcome.value();
}

RegisterDialog::RegisterDialog(UiInstance& instance, Close close, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_close(std::move(close))
{
    setObjectName("registerDialog");
    setMinimumWidth(kMinWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_name = field(instance, signInText(instance, "Name"), icons::kPerson, false, this);
    m_name->setObjectName("registerName");
    m_name->edit().setMaxLength(kMaxNameLength);
    m_email = field(instance, "Email", icons::kMail, false, this);
    m_email->setObjectName("registerEmail");
    m_email->edit().setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_password = field(instance, signInText(instance, "Password"), icons::kLock, true, this);
    m_password->setObjectName("registerPassword");
    m_repeat = field(instance, signInText(instance, "Repeat the password"), icons::kLock, true, this);
    m_repeat->setObjectName("registerRepeat");
    m_error = new QLabel(this);
    m_error->setObjectName("registerError");
    m_error->setWordWrap(true);
    QFont small = m_error->font();
    small.setPixelSize(12);
    m_error->setFont(small);
    roles::setTextColor(*m_error, MyTheme::current(instance).scheme.error);
    m_error->hide();
    m_progress = linearProgress(false);

    auto* loginRow = new QWidget(this);
    auto* row = new QHBoxLayout(loginRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(new QLabel(signInText(instance, "Already have an account?"), loginRow));
    row->addWidget(dialogButton(
        instance, "Login",
        [this] {
            // The instance is taken into a local before closing, so nothing after the close reads
            // this dialog's members. The login dialog is opened from a posted task, outside this
            // click handler, and that task refers to the instance alone.
            UiInstance& in = m_instance;
            m_close(false);
            in.scheduler().post([&in] { (void)loginDialog(in); });
        },
        DialogButtonOptions::outline()));
    row->addStretch();

    for (QWidget* w : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_email), static_cast<QWidget*>(m_password),
                       static_cast<QWidget*>(m_repeat)}) {
        column->addWidget(w);
    }
    column->addWidget(m_error);
    column->addWidget(m_progress);
    column->addWidget(loginRow);
    // A change to one of the four fields removes the message about the previous attempt, including
    // changes made by setText, since textChanged reports those too.
    for (DialogTextField* f : {m_name, m_email, m_password, m_repeat}) {
        connect(&f->edit(), &QLineEdit::textChanged, this, [this] {
            if (m_error->isVisible()) {
                setError(std::nullopt);
            }
        });
    }
    m_name->edit().setFocus();
    // Focus is requested at once and again after 100 ms; the guarded pointer covers a dialog
    // closed within that time.
    instance.scheduler().singleShot(kRefocusMs, [self = QPointer<RegisterDialog>(this)] {
        if (self) {
            self->m_name->edit().setFocus();
        }
    });
}

// No value clears and hides the line, while a value shows it, so callers use this one method for
// both.
void RegisterDialog::setError(std::optional<QString> error)
{
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void RegisterDialog::setInProgress(bool on)
{
    m_inProgress = on;
    m_progress->setVisible(on);
}

// Checks run from first to last and stop at the first failure, so one message shows at a time.
// Nothing is sent until they all pass.
void RegisterDialog::onRegister()
{
    // Both the button and a submit arrive here, so a repeat during a pending request is dropped
    // instead of registering twice.
    if (m_inProgress) {
        return;
    }
    // Name and email are trimmed, so a name of only spaces counts as empty, but the password is
    // kept exactly as typed because its spaces are significant.
    const QString name = m_name->edit().text().trimmed();
    const QString email = m_email->edit().text().trimmed();
    const QString password = m_password->edit().text();
    if (name.isEmpty()) {
        setError(signInText(m_instance, "Enter your name"));
        return;
    }
    if (email.isEmpty() || password.isEmpty()) {
        setError(signInText(m_instance, "Fill in all the fields"));
        return;
    }
    // Seven characters fail and eight pass. The size counts UTF-16 units, so a character outside
    // the basic plane counts as two.
    if (password.size() < kMinPasswordLength) {
        setError(signInText(m_instance, "The password must be at least 8 characters"));
        return;
    }
    if (password != m_repeat->edit().text()) {
        setError(signInText(m_instance, "The passwords do not match"));
        return;
    }
    // Set before the spawn, so the guard above already holds when the request starts.
    setInProgress(true);
    setError(std::nullopt);
    m_instance.spawn(signUp(name.toStdString(), email.toStdString(), password.toStdString()), "registration");
}

// The strings are taken by value so that they live in the coroutine's frame across the awaits,
// after the caller's temporaries are gone.
Task<void> RegisterDialog::signUp(std::string name, std::string email, std::string password)
{
    // Both locals are made before the first await: the pointer tells whether the dialog survived,
    // and the instance stays reachable without going through it.
    QPointer<RegisterDialog> self(this);
    UiInstance& instance = m_instance;
    FFI* root = globalFFI(instance);
    if (!root) {
        co_return;
    }
    // The account model takes the email before the name, the reverse of this method's order. All
    // are strings, so a swap would still compile.
    auto answer = co_await root->userModel.register_(email, name, password);
    if (!self) {
        co_return;
    }
    if (!answer) {
        setError(accountFailureText(instance, answer.error(), errorPrefix(instance)));
    } else if (answer->type == "email_verification_required") {
        // The form is released before the verification opens, so if that ends without success the
        // user can edit and submit again.
        setInProgress(false);
        // Resending repeats the whole registration with the same values. They are copied in, so
        // editing the form meanwhile does not change them.
        ResendCode resend = [&instance, email, name, password]() -> Task<UserModel::LoginResult> {
            FFI* r = globalFFI(instance);
            if (!r) {
                co_return UserModel::LoginResult(AccountFailure(std::string("no account model")));
            }
            co_return co_await r->userModel.register_(email, name, password);
        };
        // The address in the server's answer wins over the typed one, which is used only when the
        // answer has none.
        auto verified = co_await emailVerificationDialog(instance, answer->email.value_or(email), std::move(resend));
        if (self && verified == true) {
            m_close(true);
        }
        co_return;
    } else if (co_await setLoggedInBy(instance, *answer)) {
        // The dialog may have gone while the sign-in was awaited; the account is signed in either
        // way, and only the close is skipped.
        if (self) {
            m_close(true);
        }
        co_return;
    } else {
        setError(signInText(instance, "Unexpected server response"));
    }
    // Reached after a failed request or an unexpected answer, so the form can be submitted again
    // with its message still showing.
    setInProgress(false);
}

} // namespace ui
