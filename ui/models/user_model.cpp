/*
 * Keeps the signed-in account in step with the API server and with a copy in the local options. A
 * refresh first shows the cached record, then asks the server and applies the answer, or resets
 * the account when the token is refused. Login, registration and verification share one request
 * path, which applies the answered user but leaves storing the token to setLoggedIn. Address
 * books, groups, devices and trusted users follow through updateOtherModels and reset, reached by
 * way of the window-wide root.
 */
#include "user_model.h"

#include "account_requests.h"
#include "devices_model.h"
#include "ffi.h"
#include "trusted_users_model.h"

#include <dialog_manager.h>
#include <http_service.h>
#include <platform_ffi.h>
#include <redact.h>
#include <text_helpers.h>
#include <toasts.h>
#include <translate_options.h>
#include <ui_log.h>
#include <when_all.h>
#include <with_timeout.h>

#include <QColor>

namespace ui {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kLogTarget = "user_model";
constexpr std::int64_t kLogoutLimitMs = 2000;

// One current-user request at a time per UI instance, whichever model asks.
struct RefreshRunning
{
    // Lives in the instance's registry and not in UserModel, so that several UserModel objects
    // share the one mark.
    bool running = false;
};

// A failed call reads as "", which callers treat like an option that was not set.
std::string localOption(UiInstance& instance, const std::string& key)
{
    auto value = callCore(instance, [&key](bridge::TarnwickImpl& core) { return core.mainGetLocalOption(key); });
    return value ? value.value() : std::string();
}

// Key and value are taken by value because the lambda refers to them: the coroutine frame must own
// them when a spawned call outlives its caller's strings. The outcome is dropped, so a failed
// write goes unreported.
Task<void> setLocalOption(UiInstance& instance, std::string key, std::string value)
{
    (void)co_await callCore(instance, [&](bridge::TarnwickImpl& core) { return core.mainSetLocalOption(key, value); });
}

Task<void> setOption(UiInstance& instance, std::string key, std::string value)
{
    (void)co_await callCore(instance, [&](bridge::TarnwickImpl& core) { return core.mainSetOption(key, value); });
}

// A failed call gives "", and the requests are then sent with an empty id.
Task<std::string> myId(UiInstance& instance)
{
    auto value = co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGetMyId(); });
    co_return value ? value.value() : std::string();
}

Task<std::string> myUuid(UiInstance& instance)
{
    auto value = co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGetUuid(); });
    co_return value ? value.value() : std::string();
}

// The body as an object, or why it is none.
qel_common::Result<Json, std::string> decodeObject(const std::string& body)
{
    const Json json = decodeJsonBody(body);
    if (json.is_discarded()) {
        return std::string("FormatException: the answer is not JSON");
    }
    if (!json.is_object()) {
        return std::string("the answer is not a JSON object");
    }
    return json;
}

} // namespace

UserModel::UserModel(UiInstance& instance)
    : m_instance(instance)
{
    // A change of the user name drops the old error, so an error must be set after the name or it
    // is lost. With networkError as the context object, the connection ends when that member is
    // destroyed.
    QObject::connect(&userName, &RxBase::changed, &networkError, [this] { networkError.set({}); });
}

std::string UserModel::displayNameOrUserName() const
{
    // A display name of blanks only counts as empty, but one that is used keeps its surrounding
    // blanks.
    return QString::fromStdString(displayName.get()).trimmed().isEmpty() ? userName.get() : displayName.get();
}

// Runs in stages: stop if accounts are disabled, show the cached user, ask the server, then apply,
// reset or record a failure. The dependents are refreshed at the end whatever the outcome, except
// when accounts are disabled or another refresh is already running.
Task<void> UserModel::refreshCurrentUser()
{
    UiInstance& instance = m_instance;
    auto disabled = callCore(instance, [](bridge::TarnwickImpl& core) { return core.isDisableAccount(); });
    // A failed call counts as not disabled. The check comes before the errors are cleared, so a
    // disabled account leaves them untouched.
    if (disabled && disabled.value()) {
        co_return;
    }
    networkError.set({});
    isServerError.set(false);
    // Read once, before the awaits; the request header below uses this copy.
    const std::string token = localOption(instance, "access_token");
    if (token.empty()) {
        co_await updateOtherModels(instance);
        co_return;
    }
    // Done before the first await, so the views have a name to show while the request runs.
    updateLocalUserInfo();
    const std::string server = co_await apiServerAddress(instance);
    auto infoText = callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGetLoginDeviceInfo(); });
    const Json deviceInfo =
        deviceInfoObject(infoText ? infoText.value() : std::string(), "currentUser: failed to decode device info: ");
    const std::string id = co_await myId(instance);
    const std::string uuid = co_await myUuid(instance);

    auto& running = instance.registry().permanent<RefreshRunning>();
    // No await lies between this check and setting the mark, so a second refresh cannot slip in
    // between. The one turned away neither waits for the running request nor refreshes the
    // dependents.
    if (running.running) {
        co_return;
    }
    running.running = true;
    const Json body{{"id", id}, {"uuid", uuid}, {"deviceInfo", deviceInfo}};
    // Built before the await: g++ 12 rejects braced lists inside a co_await expression.
    HttpHeaders headers{{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}};
    auto response = co_await http::post(instance, server + "/api/currentUser", std::move(headers), body.dump());
    std::string failure;
    if (!response) {
        networkError.set(response.error().text);
        failure = response.error().text;
    } else {
        running.running = false;
        // Both statuses clear the account, its devices and its trusted users; only 401 also resets
        // the address books and groups.
        if (response->statusCode == 401 || response->statusCode == 400) {
            co_await reset(response->statusCode == 401);
        } else if (auto answer = decodeObject(response->body); !answer) {
            // A non-null "error" wins over any user fields beside it, and only this case marks the
            // failure as the server's own.
            failure = answer.error();
        } else if (auto error = answer->find("error"); error != answer->end() && !error->is_null()) {
            isServerError.set(true);
            failure = textOf(*answer, "error");
        } else if (auto user = UserPayload::fromJson(*answer); !user) {
            failure = user.error();
        } else {
            parseAndUpdateUser(*user);
        }
    }
    if (!failure.empty()) {
        log::info(kLogTarget, "Failed to refreshCurrentUser: " + redactText(failure));
        // A transport failure has already set the text; the other failures get it here. The views
        // see the full text, the log a redacted one.
        if (networkError.get().empty()) {
            networkError.set(failure);
        }
    }
    running.running = false;
    co_await updateOtherModels(instance);
}

// The fields are set at once and the stores are spawned, so the caller does not wait for them and
// the function need not be a coroutine.
void UserModel::parseAndUpdateUser(const UserPayload& user)
{
    userName.set(user.name);
    displayName.set(user.displayName);
    email.set(user.email);
    avatar.set(user.avatar);
    m_instance.spawn(setLocalOption(m_instance, "user_info", user.toJson().dump()), "store user_info");
    // An empty e-mail leaves the account stored earlier in place; reset() is what clears it.
    if (!user.email.empty()) {
        m_instance.spawn(setOption(m_instance, "varno-account", user.email), "store varno-account");
    }
}

std::optional<Json> UserModel::getLocalUserInfo(UiInstance& instance)
{
    const std::string text = localOption(instance, "user_info");
    if (text.empty()) {
        return std::nullopt;
    }
    // With the last argument false a syntax error gives a discarded value instead of an exception.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_object()) {
        return json;
    }
    // The text "null" is taken as no record and not logged; other unusable text is, redacted
    // because it may hold account data.
    if (!json.is_null()) {
        log::info(kLogTarget, "Failed to get local user info \"" + redactText(text) +
                                  "\": " + (json.is_discarded() ? "not JSON" : "not an object"));
    }
    return std::nullopt;
}

void UserModel::updateLocalUserInfo()
{
    // Without a usable record the fields keep their present values.
    if (auto info = getLocalUserInfo(m_instance)) {
        userName.set(textOf(*info, "name"));
        displayName.set(textOf(*info, "display_name"));
        email.set(textOf(*info, "email"));
        avatar.set(textOf(*info, "avatar"));
    }
}

Task<void> UserModel::updateOtherModels(UiInstance& instance)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        co_return;
    }
    // Asks the root's user model, which need not be the object that ran the refresh. The two
    // spawned pulls are not waited for, so their lists may fill after this task has ended.
    if (root->userModel.isLogin()) {
        instance.spawn(TrustedUsersModel::instance(instance).pull(), "pull trusted users");
        instance.spawn(DevicesModel::instance(instance).pull(), "pull devices");
    }
    co_await whenAll(root->abModel.pullAb(ForcePullAb::listAndCurrent), root->groupModel.pull());
}

// Clears the stored token first and the observables last. isLogin() therefore keeps its value
// across the awaits in between and turns false only once the stores and lists have been dealt
// with.
Task<void> UserModel::reset(bool resetOther)
{
    UiInstance& instance = m_instance;
    co_await setLocalOption(instance, "access_token", "");
    co_await setLocalOption(instance, "user_info", "");
    co_await setOption(instance, "varno-account", "");
    TrustedUsersModel::instance(instance).clear();
    DevicesModel::instance(instance).clear();
    if (resetOther) {
        if (FFI* root = globalFFI(instance)) {
            co_await root->abModel.reset();
            co_await root->groupModel.reset();
        }
    }
    // Changing the name also clears networkError, through the connection made in the constructor.
    userName.set({});
    displayName.set({});
    email.set({});
    avatar.set({});
}

// Turns each way a request can fail into an AccountFailure: a plain text for transport and
// decoding errors, a RequestException when the server refused. The task keeps logName as a pointer
// across its awaits, so callers must pass a string that outlives it, such as a literal.
Task<UserModel::LoginResult> UserModel::sendAccountRequest(std::string path, Json body, const char* logName,
                                                           bool isLogin)
{
    UiInstance& instance = m_instance;
    const std::string server = co_await apiServerAddress(instance);
    // The login goes without a header map, so the service's default content type is sent.
    auto headers = isLogin ? std::nullopt : std::optional(HttpHeaders{{"Content-Type", "application/json"}});
    auto response = co_await http::post(instance, server + path, std::move(headers), body.dump());
    if (!response) {
        co_return AccountFailure(response.error().text);
    }
    const std::int64_t status = response->statusCode;
    auto answer = decodeObject(response->body);
    // For a 500 with an HTML body, a login shows the toast "HTTP 500" and returns the decoding
    // error, while the other requests return RequestException{500, "HTTP 500"}. With status 200
    // all of them return the decoding error.
    if (!answer) {
        log::info(kLogTarget, std::string(logName) + ": jsonDecode resp body failed: " + answer.error());
        if (isLogin) {
            if (status != 200) {
                showToast(instance, "HTTP " + std::to_string(status), kToastAlignment, QColor(Qt::red));
            }
            co_return AccountFailure(answer.error());
        }
        if (status == 200) {
            co_return AccountFailure(answer.error());
        }
        co_return AccountFailure(RequestException{status, "HTTP " + std::to_string(status)});
    }
    if (status != 200) {
        // The text is empty when the body has no "error", so a 403 with {} gives
        // RequestException{403, ""}.
        co_return AccountFailure(RequestException{status, textOf(*answer, "error")});
    }
    if (auto error = answer->find("error"); error != answer->end() && !error->is_null()) {
        // Status 0 stands for a refusal that came inside a 200 answer.
        co_return AccountFailure(RequestException{0, textOf(*answer, "error")});
    }
    // Also applies the user to the observables, so a successful login shows before the caller has
    // stored the token.
    auto read = getLoginResponseFromAuthBody(*answer);
    if (!read) {
        co_return AccountFailure(read.error());
    }
    co_return std::move(read).value();
}

// Not a coroutine itself: the device information is read during the call, and the returned task
// owns the finished body.
Task<UserModel::LoginResult> UserModel::login(LoginRequest request)
{
    auto info = callCore(m_instance, [](bridge::TarnwickImpl& core) { return core.mainGetLoginDeviceInfo(); });
    return sendAccountRequest("/api/login", request.toJson(info ? info.value() : std::string()), "login", true);
}

Task<UserModel::LoginResult> UserModel::register_(std::string email, std::string displayName, std::string password)
{
    Json body{{"email", std::move(email)}, {"display_name", std::move(displayName)}, {"password", std::move(password)}};
    return sendAccountRequest("/api/send-verification-code", std::move(body), "register", false);
}

Task<UserModel::LoginResult> UserModel::verifyEmail(std::string email, std::string code)
{
    Json body{{"email", std::move(email)}, {"code", std::move(code)}};
    return sendAccountRequest("/api/verify-email", std::move(body), "verifyEmail", false);
}

qel_common::Result<LoginResponse, std::string> UserModel::getLoginResponseFromAuthBody(const Json& body)
{
    auto response = LoginResponse::fromJson(body);
    if (!response) {
        log::info(kLogTarget, "login: jsonDecode LoginResponse failed: " + response.error());
        return response.error();
    }
    // Other answers, such as a request for e-mail verification, are returned without touching the
    // current user.
    if (response->type == "access_token" && response->accessToken && response->user) {
        parseAndUpdateUser(*response->user);
    }
    return response;
}

Task<void> UserModel::setLoggedIn(std::string accessToken, std::optional<UserPayload> user)
{
    // Stored before the user is applied, so that whatever reacts to the name change comes after
    // the token write.
    co_await setLocalOption(m_instance, "access_token", std::move(accessToken));
    if (user) {
        parseAndUpdateUser(*user);
    }
}

Task<qel_common::Result<std::vector<Json>, AccountFailure>> UserModel::queryOidcLoginOptions(UiInstance& instance)
{
    using Out = qel_common::Result<std::vector<Json>, AccountFailure>;
    const std::string server = co_await apiServerAddress(instance);
    // No server set means no options rather than a failure, and nothing is sent.
    if (QString::fromStdString(server).trimmed().isEmpty()) {
        co_return std::vector<Json>{};
    }
    auto response = co_await http::get(instance, server + "/api/login-options");
    if (!response) {
        co_return Out(AccountFailure(response.error().text));
    }
    if (response->statusCode < 200 || response->statusCode > 299) {
        // The reason phrase can be missing or empty; both give "Request failed".
        const std::string reason = response->reasonPhrase.value_or("");
        co_return Out(
            AccountFailure(RequestException{response->statusCode, reason.empty() ? "Request failed" : reason}));
    }
    auto options = parseLoginOptions(response->body);
    if (!options) {
        co_return Out(AccountFailure(options.error()));
    }
    co_return std::move(options).value();
}

qel_common::Result<std::vector<Json>, std::string> UserModel::parseLoginOptions(const std::string& body)
{
    const Json list = Json::parse(body, nullptr, false);
    // One item that is no string fails the whole list. The loops below depend on this check,
    // because get_ref throws on another type.
    if (!list.is_array() || !std::all_of(list.begin(), list.end(), [](const Json& item) { return item.is_string(); })) {
        return std::string("the login options are not a list of texts");
    }
    // The first common list decides; else every "oidc/" item in order.
    for (const auto& item : list) {
        const std::string& text = item.get_ref<const std::string&>();
        if (text.starts_with("common-oidc/")) {
            // 12 is the length of "common-oidc/"; the rest of the item is itself JSON text. Its
            // entries are passed on as they are, so an "icon" survives.
            const Json common = Json::parse(text.substr(12), nullptr, false);
            if (!common.is_array()) {
                return std::string("the common OIDC options are not a list");
            }
            return std::vector<Json>(common.begin(), common.end());
        }
    }
    std::vector<Json> options;
    for (const auto& item : list) {
        const std::string& text = item.get_ref<const std::string&>();
        if (text.starts_with("oidc/")) {
            // 5 is the length of "oidc/", so "oidc/GitHub" becomes {"name":"GitHub"}. Items
            // without the prefix, such as "password", are skipped.
            options.push_back(Json{{"name", text.substr(5)}});
        }
    }
    return options;
}

// Tells the server, waits a limited time, then resets locally whatever came back. The loading box
// stays up until the reset is done.
Task<void> UserModel::logOut(std::optional<std::string> server)
{
    UiInstance& instance = m_instance;
    FFI* root = globalFFI(instance);
    const std::string tag = root ? root->dialogManager().showLoading(translate(instance, "Waiting")) : std::string();
    // Not a conditional expression: g++ 12 miscompiles a co_await inside one.
    std::string address;
    if (server) {
        address = *server;
    } else {
        address = co_await apiServerAddress(instance);
    }
    const std::string id = co_await myId(instance);
    const std::string uuid = co_await myUuid(instance);
    // Must be built before reset(), which empties the token that authorises the request.
    HttpHeaders headers = signedInHeaders(instance);

    // The request runs on its own; the sign-out waits for it at most 2 s.
    auto [pending, resolver] = bridge::makePending<std::string>();
    const Json body{{"id", id}, {"uuid", uuid}};
    // The lambda captures nothing and takes all it needs as parameters: those are kept in the
    // coroutine frame, while captures would vanish with the lambda object at the end of this
    // statement.
    instance.spawn(
        [](UiInstance& in, std::string url, HttpHeaders h, std::string text,
           bridge::Resolver<std::string> done) -> Task<void> {
            auto response = co_await http::post(in, std::move(url), std::move(h), std::move(text));
            // "" means that an answer came, whatever its status; only a transport failure carries
            // text.
            done.settle(response ? std::string() : response.error().text);
        }(instance, address + "/api/logout", std::move(headers), body.dump(), resolver),
        "logout request");
    auto outcome = co_await withTimeout(instance.scheduler(), pending, kLogoutLimitMs, "the logout timed out");
    // A timeout and a transport failure end up in the same text, which is logged and does not stop
    // the sign-out.
    const std::string error = outcome ? outcome.value() : outcome.error().message;
    if (!error.empty()) {
        log::info(kLogTarget, "request /api/logout failed: err=" + redactText(error));
    }
    co_await reset(true);
    if (root && !tag.empty()) {
        root->dialogManager().dismissByTag(tag);
    }
}

} // namespace ui
