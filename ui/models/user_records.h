#pragma once

// The account server's records of a user and of a sign-in, and its failure value. None of them
// has a printable form that carries a password or a token.

#include <result.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace ui {

enum class UserStatus
{
    kDisabled,
    kNormal,
    kUnverified,
};

// "UserStatus.kDisabled", …
std::string toString(UserStatus status);

struct UserPayload
{
    std::string name;
    std::string displayName;
    std::string avatar;
    std::string email;
    UserStatus status = UserStatus::kNormal;
    bool isAdmin = false;

    bool operator==(const UserPayload&) const = default;

    // Fails with the reason when a member has the wrong type.
    static qel_common::Result<UserPayload, std::string> fromJson(const nlohmann::ordered_json& json);
    // "name", "display_name", "avatar", "email", "status" (0, -1 or 1), in this order.
    nlohmann::ordered_json toJson() const;
    nlohmann::ordered_json toGroupCacheJson() const;
    const std::string& displayNameOrName() const;
};

struct LoginRequest
{
    std::string username;
    std::string password;
    std::string id;
    std::string uuid;
    bool autoLogin = true;
    std::string type = "account";

    // The body of "/api/login", keys in their wire order; `deviceInfo` is the text of
    // mainGetLoginDeviceInfo, read as an object here.
    nlohmann::ordered_json toJson(const std::string& deviceInfo) const;
};

struct LoginResponse
{
    std::optional<std::string> accessToken;
    std::optional<std::string> type;
    std::optional<std::string> email;
    std::optional<UserPayload> user;

    static qel_common::Result<LoginResponse, std::string> fromJson(const nlohmann::ordered_json& json);
};

struct RequestException
{
    // 0 when the server answered 200 with an "error".
    std::int64_t statusCode = 0;
    std::string error;

    bool operator==(const RequestException&) const = default;
    // "RequestException, statusCode: N, error: E".
    std::string toString() const;
};

// A failed account request: the server's refusal, or another failure's text.
using AccountFailure = std::variant<RequestException, std::string>;
std::string toString(const AccountFailure& failure);

// The device information text as an object; an empty object, logged with `logPrefix`, when it is
// not one.
nlohmann::ordered_json deviceInfoObject(const std::string& text, const std::string& logPrefix);

} // namespace ui
