#pragma once

// The login dialog: e-mail and password, the server's OIDC providers, and the way to
// registration. One per UI instance: while it is open, loginDialog gives its pending result.

#include <oidc_auth_controller.h>
#include <oidc_auth_data.h>
#include <user_records.h>

#include <dialog_text_field.h>
#include <password_widget.h>
#include <shared_result.h>
#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ui {

// True: signed in. False: cancelled. None: left for registration, or dismissed. Once it
// completes the dependent models were refreshed (unless none).
SharedResult<std::optional<bool>> loginDialog(UiInstance& instance);

// The dialog's content; the frame, title and keys come with loginDialog.
class LoginDialog : public QWidget
{
    Q_OBJECT

public:
    using Close = std::function<void(std::optional<bool>)>;
    static constexpr char kBadResponse[] = "Failed, bad response from server";

    LoginDialog(UiInstance& instance, std::shared_ptr<OidcAuthController> controller, Close close,
                QWidget* parent = nullptr);

    void onLogin();
    void onDialogCancel();

    DialogTextField* userName() const { return m_userName; }
    PasswordWidget* password() const { return m_password; }
    QProgressBar* progress() const { return m_progress; }
    QPushButton* loginButton() const { return m_loginButton; }
    QWidget* thirdAuth() const { return m_thirdAuth; }
    bool inProgress() const { return m_inProgress; }
    bool optionsLoading() const { return m_optionsLoading; }

private:
    Task<void> login(std::string username, std::string password);
    Task<void> fetchLoginOptions();
    Task<std::optional<std::string>> onOidcAuthBody(nlohmann::ordered_json body);
    // True when the dialog was closed.
    Task<bool> handleLoginResponse(LoginResponse response, bool store, bool close);
    void setUsernameError(std::optional<QString> error);
    void setPasswordError(std::optional<QString> error);
    void refresh();
    void buildThirdAuth();

    UiInstance& m_instance;
    std::shared_ptr<OidcAuthController> m_controller;
    Close m_close;

    DialogTextField* m_userName = nullptr;
    PasswordWidget* m_password = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_loginButton = nullptr;
    QWidget* m_thirdAuth = nullptr;

    std::optional<QString> m_usernameError;
    std::optional<QString> m_passwordError;
    bool m_inProgress = false;
    std::vector<nlohmann::ordered_json> m_loginOptions;
    std::optional<AccountFailure> m_optionsError;
    bool m_optionsLoading = false;
};

} // namespace ui
