/*
 * Opens at most one login dialog per UI instance and carries a sign-in, typed or through an OIDC
 * provider, to one shared pending result. loginDialog stores that result and spawns a coroutine
 * that shows the content, waits for its close value, refreshes the dependent models if there is
 * one, then frees the slot and settles. The password form and the provider buttons share the
 * controller's current operation, so a running sign-in blocks the Login button. The login options
 * load on their own and rebuild just the third-party section. The content can go away during a
 * co_await, so its coroutines check a QPointer afterwards.
 */
#include "login_dialog.h"

#include "register_dialog.h"
#include "sign_in_helpers.h"

#include <oidc_provider_button.h>

#include <custom_alert_dialog.h>
#include <dialog_manager.h>
#include <dialog_parts.h>
#include <ffi.h>
#include <icon_set.h>
#include <palette_roles.h>
#include <platform_ffi.h>
#include <redact.h>
#include <translate_options.h>
#include <ui_log.h>
#include <user_model.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace ui {

namespace {

using Json = nlohmann::ordered_json;
constexpr char kLogTarget[] = "login";
constexpr int kMinWidth = 400;
constexpr std::int64_t kRefocusMs = 100;

// The login dialog open in an instance, if any.
struct OpenLoginDialog
{
    // Engaged from the first loginDialog call until just before the result settles; callers in
    // between get a copy of it.
    std::optional<SharedResult<std::optional<bool>>> result;
};

// Runs a getter of the core without arguments and turns a failure into an empty string, so the
// caller can't tell a failed call from an empty answer.
Task<std::string>
coreText(UiInstance& instance,
         bridge::Result<bridge::Pending<std::string>, bridge::BridgeError> (bridge::TarnwickImpl::*method)())
{
    auto text = co_await callCore(instance, [method](bridge::TarnwickImpl& core) { return (core.*method)(); });
    co_return text ? text.value() : std::string();
}

// A failed store is logged and swallowed, so a sign-in goes on without it. The log line carries
// the key and the redacted message but not the value, which may be an access token.
Task<void> setLocalOption(UiInstance& instance, std::string key, std::string value)
{
    // The references stay valid across the co_await because key and value are by-value parameters,
    // kept in the coroutine frame.
    auto set = co_await callCore(
        instance, [&key, &value](bridge::TarnwickImpl& core) { return core.mainSetLocalOption(key, value); });
    if (!set) {
        log::warn(kLogTarget, "failed to store the local option " + key + ": " + redactText(set.error().message));
    }
}

QWidget* titleWithClose(UiInstance& instance, std::function<void()> onClose)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialogTitle(instance, "Login"), 1);
    layout->addWidget(glyphButton(instance, icons::kClose, "Close", std::move(onClose)));
    return row;
}

// Runs for as long as the dialog is open. A missing FFI or a failed dialog still reaches the
// settle at the end and gives none, so callers aren't left waiting.
Task<void> openLoginDialog(UiInstance& instance, SharedResult<std::optional<bool>> result)
{
    std::optional<bool> value;
    if (FFI* root = globalFFI(instance)) {
        auto controller = std::make_shared<OidcAuthController>(instance);
        auto shown = root->dialogManager().show<bool>([&instance, controller](DialogContext<bool>& context) {
            auto* content =
                new LoginDialog(instance, controller, [context](std::optional<bool> v) mutable { context.close(v); });
            AlertDialogSpec spec;
            // The frame keeps these handlers apart from the content, so each checks a QPointer
            // before it calls into it.
            spec.title = titleWithClose(instance, [content = QPointer<LoginDialog>(content)] {
                if (content) {
                    content->onDialogCancel();
                }
            });
            spec.content = content;
            spec.contentBoxConstraints = BoxConstraints{kMinWidth, QWIDGETSIZE_MAX};
            spec.onSubmit = [content = QPointer<LoginDialog>(content)] {
                if (content) {
                    content->onLogin();
                }
            };
            spec.onCancel = [content = QPointer<LoginDialog>(content)] {
                if (content) {
                    content->onDialogCancel();
                }
            };
            fitDialogToContent(instance, content);
            return new CustomAlertDialog(instance, std::move(spec));
        });
        auto outcome = co_await shown;
        // Awaited whatever the outcome, and before the settle, so the controller's close has
        // finished by the time callers resume.
        co_await controller->close();
        if (outcome) {
            value = outcome.value();
        } else {
            log::warn(kLogTarget, "the login dialog failed: " + outcome.error().text);
        }
        // Tests that there is a value, not that it is true: a cancel (false) refreshes the models
        // too, while leaving for registration (none) does not.
        if (value) {
            co_await UserModel::updateOtherModels(instance);
        }
    }
    // The slot is emptied before the settle, so a waiter that resumes and calls loginDialog again
    // gets a new dialog and not this finished result.
    instance.registry().permanent<OpenLoginDialog>().result.reset();
    result.settle(value);
}

} // namespace

SharedResult<std::optional<bool>> loginDialog(UiInstance& instance)
{
    auto& open = instance.registry().permanent<OpenLoginDialog>();
    if (open.result) {
        return *open.result;
    }
    SharedResult<std::optional<bool>> result(instance.scheduler());
    // Stored before the spawn: if the coroutine ran to its end at once, its reset would otherwise
    // come first and a finished result would stay in the slot for later calls.
    open.result = result;
    instance.spawn(openLoginDialog(instance, result), "login dialog");
    return result;
}

LoginDialog::LoginDialog(UiInstance& instance, std::shared_ptr<OidcAuthController> controller, Close close,
                         QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_controller(std::move(controller))
    , m_close(std::move(close))
{
    setObjectName("loginDialog");
    setMinimumWidth(kMinWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    std::optional<Json> cached = UserModel::getLocalUserInfo(instance);
    QString cachedName;
    // The shape of the cached record isn't assumed: get<std::string>() throws on another JSON
    // type, so anything but an object with a string name leaves the field empty.
    if (cached && cached->is_object() && cached->contains("name") && (*cached)["name"].is_string()) {
        cachedName = QString::fromStdString((*cached)["name"].get<std::string>());
    }
    m_userName = new DialogTextField({.title = "Email", .keyboardType = Qt::ImhEmailCharactersOnly}, this);
    m_userName->setObjectName("loginUserName");
    m_userName->edit().setText(cachedName);
    m_password = new PasswordWidget(instance, {}, this);
    m_password->setObjectName("loginPassword");
    m_progress = linearProgress(false);
    m_loginButton = dialogButton(instance, "Login", [this] { onLogin(); });
    m_loginButton->setParent(this);
    m_thirdAuth = new QWidget(this);
    m_thirdAuth->setObjectName("loginThirdAuth");
    new QVBoxLayout(m_thirdAuth);
    m_thirdAuth->layout()->setContentsMargins(0, 0, 0, 0);

    auto* registration = new QWidget(this);
    auto* registrationRow = new QHBoxLayout(registration);
    registrationRow->setContentsMargins(0, 0, 0, 0);
    registrationRow->addStretch();
    auto* noAccount = new QLabel(signInText(instance, "No account?"), registration);
    roles::setTextColor(*noAccount, MyTheme::current(instance).scheme.onSurfaceVariant);
    registrationRow->addWidget(noAccount);
    registrationRow->addWidget(dialogButton(
        instance, "Registration",
        [this] {
            // Closing can destroy this dialog, so the instance is taken into a local first and
            // nothing after m_close touches this. The post opens registration on a later turn,
            // once the close with none has been issued.
            UiInstance& in = m_instance;
            m_close(std::nullopt);
            in.scheduler().post([&in] {
                // The instance is passed as a parameter and not captured: a coroutine keeps its
                // parameters in its frame, but captures would go with the temporary lambda.
                in.spawn([](UiInstance& i) -> Task<void> { (void)co_await registerDialog(i); }(in), "registration");
            });
        },
        DialogButtonOptions::outline()));
    registrationRow->addStretch();

    column->addWidget(m_userName);
    column->addWidget(m_password);
    column->addWidget(m_progress);
    column->addWidget(m_loginButton);
    column->addWidget(m_thirdAuth);
    column->addWidget(registration);

    connect(&m_userName->edit(), &QLineEdit::textChanged, this, [this] {
        if (m_usernameError) {
            setUsernameError(std::nullopt);
        }
    });
    connect(&m_password->edit(), &QLineEdit::textChanged, this, [this] {
        if (m_passwordError) {
            setPasswordError(std::nullopt);
        }
    });
    // The provider buttons get the same controller, so a provider login that starts or ends there
    // also updates the Login button here.
    connect(&m_controller->currentOp(), &RxBase::changed, this, [this] { refresh(); });

    m_userName->edit().setFocus();
    // The focus set above comes before this widget has been placed in its dialog, so it is set
    // once more when the dialog has had time to appear.
    instance.scheduler().singleShot(kRefocusMs, [self = QPointer<LoginDialog>(this)] {
        if (self) {
            self->m_userName->edit().setFocus();
        }
    });
    // A zero delay starts the fetch from the event loop, after the constructor has returned; the
    // guard covers a dialog gone before that turn.
    instance.scheduler().singleShot(0, [self = QPointer<LoginDialog>(this)] {
        if (self) {
            self->m_instance.spawn(self->fetchLoginOptions(), "login options");
        }
    });
    // With no options and no error yet this hides the section, so the form starts without an "or".
    buildThirdAuth();
    refresh();
}

// Derives both widgets from the state. The button needs an empty currentOp as well as no password
// login in progress; the bar follows the password login alone.
void LoginDialog::refresh()
{
    m_progress->setVisible(m_inProgress);
    m_loginButton->setEnabled(m_controller->currentOp().get().empty() && !m_inProgress);
}

void LoginDialog::setUsernameError(std::optional<QString> error)
{
    m_usernameError = error;
    m_userName->setErrorText(error);
}

void LoginDialog::setPasswordError(std::optional<QString> error)
{
    m_passwordError = error;
    m_password->field().setErrorText(error);
}

void LoginDialog::onDialogCancel()
{
    m_inProgress = false;
    m_close(false);
}

// Also reached through the dialog's submit handler, which a disabled button doesn't stop, so the
// busy check is repeated here.
void LoginDialog::onLogin()
{
    if (!m_controller->currentOp().get().empty() || m_inProgress) {
        return;
    }
    const QString name = m_userName->edit().text();
    // The trim serves the check alone: the name is passed on as typed. The password is tested just
    // for being empty, so one made of spaces goes through.
    if (name.trimmed().isEmpty()) {
        setUsernameError(signInText(m_instance, "Enter your email"));
        return;
    }
    const QString password = m_password->edit().text();
    if (password.isEmpty()) {
        setPasswordError(signInText(m_instance, "Password missed"));
        return;
    }
    // Claims the shared operation, which holds off provider logins. m_inProgress has no signal of
    // its own, so refresh is called by hand to show the bar.
    m_controller->currentOp().set(OidcAuthController::kPasswordOp);
    m_inProgress = true;
    refresh();
    m_instance.spawn(login(name.toStdString(), password.toStdString()), "password login");
}

// Collects the id and uuid from the core, sends the request and leaves the dialog either closed or
// ready for another try. The instance is copied to a local because m_instance can't be read once
// the dialog is gone.
Task<void> LoginDialog::login(std::string username, std::string password)
{
    QPointer<LoginDialog> self(this);
    UiInstance& instance = m_instance;
    LoginRequest request;
    request.username = std::move(username);
    request.password = std::move(password);
    request.id = co_await coreText(instance, &bridge::TarnwickImpl::mainGetMyId);
    request.uuid = co_await coreText(instance, &bridge::TarnwickImpl::mainGetUuid);
    FFI* root = globalFFI(instance);
    // One check is enough for the two awaits above, as they work on locals alone.
    if (!self || !root) {
        co_return;
    }
    auto response = co_await root->userModel.login(std::move(request));
    if (!self) {
        co_return;
    }
    if (response) {
        // True means the dialog was closed and must be left alone. False covers a refused response
        // and also a dialog that went away during the store, hence the next check.
        if (co_await handleLoginResponse(std::move(response).value(), true, true)) {
            co_return;
        }
        if (!self) {
            co_return;
        }
    } else {
        setPasswordError(accountFailureText(instance, response.error(), "Unknown Error: "));
    }
    // Reached after a failure with the dialog still open: both conditions that refresh tests are
    // released, so the user can try again.
    m_controller->currentOp().set({});
    m_inProgress = false;
    refresh();
}

// Stores the token and user record if asked, then closes with true. A response of another type
// puts the error under the password field and returns false.
Task<bool> LoginDialog::handleLoginResponse(LoginResponse response, bool store, bool close)
{
    if (response.type != "access_token") {
        setPasswordError(QString(kBadResponse));
        co_return false;
    }
    if (!response.accessToken) {
        co_return false;
    }
    QPointer<LoginDialog> self(this);
    UiInstance& instance = m_instance;
    if (store) {
        // Not inside a conditional expression: g++ 12 miscompiles a co_await in one.
        std::string userInfo = "{}";
        if (response.user) {
            userInfo = response.user->toJson().dump();
        }
        // Both stores finish before the close, so the model refresh that openLoginDialog runs
        // afterwards finds the new token in place.
        co_await setLocalOption(instance, "access_token", *response.accessToken);
        co_await setLocalOption(instance, "user_info", std::move(userInfo));
    }
    if (close && self) {
        m_close(true);
        co_return true;
    }
    co_return false;
}

// Serves the first load and each Retry. The old error stays set while a retry runs, which makes
// buildThirdAuth show a progress bar and a disabled Retry in the meantime.
Task<void> LoginDialog::fetchLoginOptions()
{
    QPointer<LoginDialog> self(this);
    m_optionsLoading = true;
    buildThirdAuth();
    auto options = co_await UserModel::queryOidcLoginOptions(m_instance);
    if (!self) {
        co_return;
    }
    if (options) {
        // Parsed here just to validate the list before it is kept; buildThirdAuth parses it again
        // to make the buttons.
        if (auto ops = configOpsFromOptions(options.value()); ops) {
            m_loginOptions = std::move(options).value();
            m_optionsError.reset();
        } else {
            // One bad option refuses the list; the password form stays usable.
            log::warn(kLogTarget, "queryOidcLoginOptions failed: " + ops.error().text);
            m_loginOptions.clear();
            m_optionsError = AccountFailure(ops.error().text);
        }
    } else {
        log::warn(kLogTarget, "queryOidcLoginOptions failed: " + redactText(toString(options.error())));
        m_optionsError = options.error();
    }
    m_optionsLoading = false;
    buildThirdAuth();
}

// Empties the section and builds it anew from the options, the error and the loading flag, so it
// has to be called after each change of those.
void LoginDialog::buildThirdAuth()
{
    auto* layout = static_cast<QVBoxLayout*>(m_thirdAuth->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once because deleteLater waits for the event loop. A direct delete could
            // destroy the Retry button while its own click handler is still running, since that
            // click leads here.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (!m_optionsError) {
        auto ops = configOpsFromOptions(m_loginOptions);
        // An empty list hides the whole section, the "or" included.
        m_thirdAuth->setVisible(ops && !ops->empty());
        if (!ops || ops->empty()) {
            return;
        }
        auto* orLabel = new QLabel(signInText(m_instance, "or"), m_thirdAuth);
        orLabel->setObjectName("loginOr");
        orLabel->setAlignment(Qt::AlignCenter);
        layout->addSpacing(4);
        layout->addWidget(orLabel);
        layout->addSpacing(4);
        auto* list = buildOidcProviderList(
            m_instance, *ops, m_controller,
            [self = QPointer<LoginDialog>(this)](const Json& body) -> Task<std::optional<std::string>> {
                // With the dialog gone there is nowhere to show an error, so the answer is none.
                if (!self) {
                    co_return std::nullopt;
                }
                co_return co_await self->onOidcAuthBody(body);
            },
            m_thirdAuth);
        layout->addWidget(list, 0, Qt::AlignHCenter);
        return;
    }
    m_thirdAuth->setVisible(true);
    // While a retry loads, the bar takes the place of the tip, and the error text below is left
    // out.
    if (m_optionsLoading) {
        layout->addWidget(linearProgress(true));
    } else if (!std::holds_alternative<RequestException>(*m_optionsError)) {
        auto* tip = new QLabel(signInText(m_instance, "network_error_tip"), m_thirdAuth);
        tip->setObjectName("loginNetworkErrorTip");
        tip->setAlignment(Qt::AlignCenter);
        tip->setWordWrap(true);
        layout->addWidget(tip);
    }
    auto* retry = dialogButton(
        m_instance, "Retry",
        [self = QPointer<LoginDialog>(this)] {
            if (self) {
                self->m_instance.spawn(self->fetchLoginOptions(), "login options");
            }
        },
        DialogButtonOptions::outline());
    retry->setEnabled(!m_optionsLoading);
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    if (!m_optionsLoading) {
        auto* text = selectableText(QString::fromStdString(redactText(toString(*m_optionsError))), 12);
        text->setObjectName("loginOptionsError");
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        roles::setTextColor(*text, MyTheme::current(m_instance).scheme.error);
        layout->addWidget(text);
    }
}

// Gives none when the dialog was closed or is gone, else the error text for the provider's button.
// For example, {"type":"access_token","access_token":"t"} closes with true at once, while a body
// with another type goes on to the refresh below.
Task<std::optional<std::string>> LoginDialog::onOidcAuthBody(Json body)
{
    QPointer<LoginDialog> self(this);
    UiInstance& instance = m_instance;
    FFI* root = globalFFI(instance);
    if (!root) {
        co_return std::string(kBadResponse);
    }
    auto response = root->userModel.getLoginResponseFromAuthBody(body);
    if (response && response->type == "access_token" && response->accessToken) {
        // The core keeps the token of an OIDC login; the dialog stores none.
        m_close(true);
        co_return std::nullopt;
    }
    // A body that parses but has another type or no token isn't logged; it still takes the same
    // path through the refresh.
    if (!response) {
        log::warn(kLogTarget, "Failed to parse oidc login body: \"" + redactedDump(body) + "\"");
    }
    // The core may have stored a token all the same: only a signed-in user counts.
    co_await root->userModel.refreshCurrentUser();
    if (!self) {
        co_return std::nullopt;
    }
    if (!root->userModel.userName.get().empty()) {
        m_close(true);
        co_return std::nullopt;
    }
    co_return std::string(kBadResponse);
}

} // namespace ui
