/*
 * Reads and changes an account's trusted users through one REST path and keeps the result in an
 * observable list. A successful add and a finished removal both end in pull(), so what the views
 * show comes from the server's list and not from local bookkeeping. Reading an answer is left to
 * static functions that touch no model state.
 */
#include "trusted_users_model.h"

#include "account_requests.h"

#include <http_service.h>
#include <redact.h>
#include <translate_options.h>
#include <ui_log.h>

namespace ui {

namespace {

constexpr const char* kLogTarget = "trusted_users";

} // namespace

TrustedUser TrustedUser::fromJson(const nlohmann::ordered_json& json)
{
    return TrustedUser{textOf(json, "grantee_user_id")};
}

TrustedUsersModel& TrustedUsersModel::instance(UiInstance& instance)
{
    // The model stores a reference to the instance, so the instance must outlive it.
    return instance.registry().permanent<TrustedUsersModel>(
        "", [&instance] { return std::make_shared<TrustedUsersModel>(instance); });
}

Task<void> TrustedUsersModel::pull()
{
    UiInstance& instance = m_instance;
    const auto list = co_await pullSignedInList(instance, "/api/permanent-access", kLogTarget, "trusted users");
    if (!list) {
        co_return;
    }
    trustedUsers.set(parse(*list));
}

std::vector<TrustedUser> TrustedUsersModel::parse(const nlohmann::ordered_json& list)
{
    std::vector<TrustedUser> users;
    for (const auto& item : list) {
        if (item.is_object()) {
            // An entry whose id reads as "" is dropped, since remove() would have nothing to put
            // in the request path.
            if (auto user = TrustedUser::fromJson(item); !user.granteeUserId.empty()) {
                users.push_back(std::move(user));
            }
        }
    }
    return users;
}

std::optional<std::string> TrustedUsersModel::errorOf(std::int64_t status, const std::string& body)
{
    const auto json = decodeJsonBody(body);
    if (json.is_object()) {
        // The body is looked at before the status: {"error":"x"} with 200 gives "x", while
        // {"error":null} counts as no error, so 200 is a success and 500 gives "HTTP 500".
        if (auto error = json.find("error"); error != json.end() && !error->is_null()) {
            return textOf(json, "error");
        }
    }
    if (status == 200) {
        return std::nullopt;
    }
    return "HTTP " + std::to_string(status);
}

Task<std::optional<std::string>> TrustedUsersModel::add(std::string granteeUserId)
{
    UiInstance& instance = m_instance;
    const std::string server = co_await apiServerAddress(instance);
    // Built before the await: g++ 12 rejects braced lists inside a co_await expression.
    const nlohmann::ordered_json body{{"grantee_user_id", granteeUserId}};
    auto response =
        co_await http::post(instance, server + "/api/permanent-access", signedInHeaders(instance), body.dump());
    if (!response) {
        co_return translate(instance, "Error") + ": " + response.error().text;
    }
    if (auto error = errorOf(response->statusCode, response->body)) {
        co_return translate(instance, *error);
    }
    // The new grant is not appended by hand; the pull brings it in with the server's order.
    co_await pull();
    co_return std::nullopt;
}

std::string TrustedUsersModel::encodeComponent(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char would make c >> 4 an index before the start of kHex.
    for (unsigned char c : text) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          std::string_view("-_.!~*'()").find(char(c)) != std::string_view::npos;
        if (kept) {
            out.push_back(char(c));
        } else {
            out += '%';
            // High half first: the UTF-8 byte 0xC3 gives 12 and 3, so "%C3".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

Task<void> TrustedUsersModel::remove(TrustedUser user)
{
    UiInstance& instance = m_instance;
    trustedUsers.remove(user);
    const std::string server = co_await apiServerAddress(instance);
    auto response = co_await http::delete_(
        instance, server + "/api/permanent-access/" + encodeComponent(user.granteeUserId), signedInHeaders(instance));
    if (!response) {
        // A failed request is only logged; the pull below runs in either case.
        log::info(kLogTarget, "trusted users: " + redactText(response.error().text));
    }
    co_await pull();
}

} // namespace ui
