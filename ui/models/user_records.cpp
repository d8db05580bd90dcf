/*
 * Converts account records between JSON and C++ structs and turns failures into text. Parsing runs
 * inward: a login answer is checked first, then its nested user goes through the same user parser,
 * and the first error text found is handed back unchanged. Missing or null members are accepted
 * and leave the struct's defaults standing. In the other direction, the login body embeds the
 * device information, which falls back to an empty object when its text can't be used.
 */
#include "user_records.h"

#include <ui_log.h>

#include <QString>

namespace ui {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kLogTarget = "user_model";

// True means "no objection", not "found": a missing or null key leaves the target untouched. With
// a null `into`, only the type is checked.
bool readText(const Json& json, const char* key, std::string* into, std::string& error)
{
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return true;
    }
    if (!it->is_string()) {
        error = std::string("\"") + key + "\" is not a text";
        return false;
    }
    if (into) {
        *into = it->get<std::string>();
    }
    return true;
}

// A missing key leaves the optional empty, so callers can tell it from a key that holds "".
bool readOptionalText(const Json& json, const char* key, std::optional<std::string>& into, std::string& error)
{
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return true;
    }
    if (!it->is_string()) {
        error = std::string("\"") + key + "\" is not a text";
        return false;
    }
    into = it->get<std::string>();
    return true;
}

} // namespace

std::string toString(UserStatus status)
{
    switch (status) {
    case UserStatus::kDisabled:
        return "UserStatus.kDisabled";
    case UserStatus::kNormal:
        return "UserStatus.kNormal";
    case UserStatus::kUnverified:
        return "UserStatus.kUnverified";
    }
    return "UserStatus.kNormal";
}

qel_common::Result<UserPayload, std::string> UserPayload::fromJson(const Json& json)
{
    if (!json.is_object()) {
        return std::string("a user is not an object");
    }
    UserPayload user;
    std::string error;
    // The || chain stops at the first bad member, so `error` describes that one. "note" and
    // "verifier" are checked for type but not kept.
    if (!readText(json, "name", &user.name, error) || !readText(json, "display_name", &user.displayName, error) ||
        !readText(json, "avatar", &user.avatar, error) || !readText(json, "email", &user.email, error) ||
        !readText(json, "note", nullptr, error) || !readText(json, "verifier", nullptr, error)) {
        return error;
    }
    // A number compared as one: 0 and 0.0 alike.
    if (auto status = json.find("status"); status != json.end() && status->is_number()) {
        const double value = status->get<double>();
        // Any number other than 0 and -1 counts as normal: 2 gives kNormal, and toJson then writes
        // it as 1.
        user.status = value == 0 ? UserStatus::kDisabled : value == -1 ? UserStatus::kUnverified : UserStatus::kNormal;
    }
    auto admin = json.find("is_admin");
    // Unlike the texts, a value of the wrong type is no error here: "true" as a text or 1 gives
    // false.
    user.isAdmin = admin != json.end() && admin->is_boolean() && admin->get<bool>();
    return user;
}

Json UserPayload::toJson() const
{
    const int code = status == UserStatus::kDisabled ? 0 : status == UserStatus::kUnverified ? -1 : 1;
    // isAdmin is not written, so a user read back from this output is never an admin.
    return Json{{"name", name}, {"display_name", displayName}, {"avatar", avatar}, {"email", email}, {"status", code}};
}

Json UserPayload::toGroupCacheJson() const
{
    return Json{{"name", name}, {"display_name", displayName}};
}

const std::string& UserPayload::displayNameOrName() const
{
    // A display name of blanks only, such as "  ", counts as empty. The result refers to a member
    // of this object and must not outlive it.
    return QString::fromStdString(displayName).trimmed().isEmpty() ? name : displayName;
}

Json LoginRequest::toJson(const std::string& deviceInfo) const
{
    return Json{{"username", username},
                {"password", password},
                {"id", id},
                {"uuid", uuid},
                {"autoLogin", autoLogin},
                {"type", type},
                {"deviceInfo", deviceInfoObject(deviceInfo, "Failed to decode get device info: ")}};
}

qel_common::Result<LoginResponse, std::string> LoginResponse::fromJson(const Json& json)
{
    if (!json.is_object()) {
        return std::string("a login answer is not an object");
    }
    LoginResponse response;
    std::string error;
    if (!readOptionalText(json, "access_token", response.accessToken, error) ||
        !readOptionalText(json, "type", response.type, error) ||
        !readOptionalText(json, "email", response.email, error)) {
        return error;
    }
    if (auto user = json.find("user"); user != json.end() && !user->is_null()) {
        auto read = UserPayload::fromJson(*user);
        if (!read) {
            return read.error();
        }
        response.user = std::move(read).value();
    }
    return response;
}

std::string RequestException::toString() const
{
    return "RequestException, statusCode: " + std::to_string(statusCode) + ", error: " + error;
}

std::string toString(const AccountFailure& failure)
{
    if (const auto* request = std::get_if<RequestException>(&failure)) {
        return request->toString();
    }
    return std::get<std::string>(failure);
}

Json deviceInfoObject(const std::string& text, const std::string& logPrefix)
{
    // With exceptions off, malformed text gives a discarded value, which is_object() rejects as
    // well.
    const Json info = Json::parse(text, nullptr, false);
    if (info.is_object()) {
        return info;
    }
    // Logs only the reason, not the text itself.
    log::info(kLogTarget, logPrefix + (info.is_discarded() ? "not JSON" : "not an object"));
    return Json::object();
}

} // namespace ui
