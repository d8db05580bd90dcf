#pragma once

// The signed-in account of the API server: observables the views watch, the bearer token and a
// cached user record in local options, and the account requests (current user, login,
// registration, e-mail verification, OIDC login options, logout). After every change of the
// sign-in state the dependent models are refreshed. One per session root; the window's account
// work goes through the window-wide root's.

#include "user_records.h"

#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ui {

class UserModel
{
public:
    using Json = nlohmann::ordered_json;
    using LoginResult = qel_common::Result<LoginResponse, AccountFailure>;

    explicit UserModel(UiInstance& instance);
    UserModel(const UserModel&) = delete;
    UserModel& operator=(const UserModel&) = delete;

    Task<void> refreshCurrentUser();
    // Forgets the account; with `resetOther` the address books and groups too.
    Task<void> reset(bool resetOther);
    Task<LoginResult> login(LoginRequest request);
    // Asks the server to send the verification code ("register" is a C++ keyword).
    Task<LoginResult> register_(std::string email, std::string displayName, std::string password);
    Task<LoginResult> verifyEmail(std::string email, std::string code);
    // Reads a login answer and applies its user; the token is the caller's to store.
    qel_common::Result<LoginResponse, std::string> getLoginResponseFromAuthBody(const Json& body);
    Task<void> setLoggedIn(std::string accessToken, std::optional<UserPayload> user);
    // Signs out at `apiServer` (the current one when none) within 2 s, and always locally.
    Task<void> logOut(std::optional<std::string> apiServer = std::nullopt);

    bool isLogin() const { return !userName.get().empty(); }
    std::string displayNameOrUserName() const;

    // The window-wide root's dependents: trusted users and devices when signed in, then the
    // address books and groups, awaited together.
    static Task<void> updateOtherModels(UiInstance& instance);
    // The cached user record; none when there is none or it does not read.
    static std::optional<Json> getLocalUserInfo(UiInstance& instance);
    // The server's OIDC login options ({"name", "icon"?} objects).
    static Task<qel_common::Result<std::vector<Json>, AccountFailure>> queryOidcLoginOptions(UiInstance& instance);
    // The options of a "/api/login-options" body: a list of texts, "common-oidc/" + a JSON list
    // anywhere wins, else {"name"} of every "oidc/" item.
    static qel_common::Result<std::vector<Json>, std::string> parseLoginOptions(const std::string& body);

    Rx<std::string> userName;
    Rx<std::string> displayName;
    Rx<std::string> email;
    Rx<std::string> avatar;
    // The last current-user request's failure text, and whether the server answered it with an
    // "error".
    Rx<std::string> networkError;
    Rx<bool> isServerError{false};

private:
    void parseAndUpdateUser(const UserPayload& user);
    void updateLocalUserInfo();
    Task<LoginResult> sendAccountRequest(std::string path, Json body, const char* logName, bool toastStatus);

    UiInstance& m_instance;
};

} // namespace ui
