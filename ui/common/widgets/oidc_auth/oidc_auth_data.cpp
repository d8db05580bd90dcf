/*
 * Turns JSON from the login options and the core's progress answers into typed values, and picks
 * or checks provider icons. The JSON readers test each member's type before reading it, so a wrong
 * shape comes back as an InvalidData error and not as an exception. The functions share no state
 * and can be called in any order.
 */
#include "oidc_auth_data.h"

#include <QSvgRenderer>

#include <array>

namespace ui {

namespace {

using Json = nlohmann::ordered_json;

qel_common::Error invalid(std::string text)
{
    return qel_common::Error{qel_common::ErrorKind::InvalidData, std::move(text)};
}

// A member that is absent or null counts as none; one of another type fails.
template <class T>
bool readOptional(const Json& object, const char* key, std::optional<T>& out)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return true;
    }
    // Only bool has its own check; any other T is treated as a string, so a further type needs its
    // own branch here.
    if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean()) {
            return false;
        }
    } else {
        if (!it->is_string()) {
            return false;
        }
    }
    out = it->get<T>();
    return true;
}

} // namespace

// Keeps the order and any duplicate names. An empty list gives an empty vector, not an error, and
// members other than "name" and "icon" are ignored.
qel_common::Result<std::vector<ConfigOP>> configOpsFromOptions(const std::vector<Json>& options)
{
    std::vector<ConfigOP> ops;
    ops.reserve(options.size());
    for (const Json& option : options) {
        if (!option.is_object()) {
            return invalid("login option is not an object");
        }
        auto name = option.find("name");
        if (name == option.end() || !name->is_string()) {
            return invalid("login option name is not a string");
        }
        ConfigOP op{name->get<std::string>(), std::nullopt};
        if (!readOptional(option, "icon", op.icon)) {
            return invalid("login option icon is neither a string nor null");
        }
        ops.push_back(std::move(op));
    }
    return ops;
}

qel_common::Result<std::optional<OidcAuthResult>> readOidcAuthResult(const std::string& text)
{
    // Handled before parsing, because an empty text is not valid JSON and would end up as an error
    // below.
    if (text.empty()) {
        return std::optional<OidcAuthResult>();
    }
    // With exceptions turned off, a syntax error yields a discarded value, which the next check
    // turns into an error.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return invalid("auth result is not JSON");
    }
    if (json.is_null()) {
        return std::optional<OidcAuthResult>();
    }
    if (!json.is_object()) {
        return invalid("auth result is not an object");
    }
    auto stateMsg = json.find("state_msg");
    auto failedMsg = json.find("failed_msg");
    // Both messages are required and null does not count as text, unlike for the url members
    // below; an empty string is accepted.
    if (stateMsg == json.end() || !stateMsg->is_string()) {
        return invalid("auth result state_msg is not a string");
    }
    if (failedMsg == json.end() || !failedMsg->is_string()) {
        return invalid("auth result failed_msg is not a string");
    }
    OidcAuthResult result;
    result.stateMsg = stateMsg->get<std::string>();
    result.failedMsg = failedMsg->get<std::string>();
    std::optional<std::string> url;
    std::optional<bool> launched;
    if (!readOptional(json, "url", url) || !readOptional(json, "url_launched", launched)) {
        return invalid("auth result url or url_launched has the wrong type");
    }
    result.url = url.value_or("");
    result.urlLaunched = launched.value_or(false);
    // Null counts as no body, but an empty object {} does set authBody and so marks the sign-in as
    // over.
    if (auto body = json.find("auth_body"); body != json.end() && !body->is_null()) {
        if (!body->is_object()) {
            return invalid("auth result auth_body is not an object");
        }
        result.authBody = *body;
    }
    // For example, "Requesting account auth" with "url": null has become an empty url above and
    // leaves here as "Waiting account auth"; with a URL the text stays.
    if (result.stateMsg == kRequestingAuth && result.url.empty()) {
        result.stateMsg = kWaitingAuth;
    }
    return std::optional<OidcAuthResult>(std::move(result));
}

// "GitHub" gives "github"; "keycloak" and an empty key give "default".
QString oidcIconKey(const QString& key)
{
    static const std::array<QString, 9> kBundled{"github",   "gitlab", "google", "apple",    "okta",
                                                 "facebook", "azure",  "auth0",  "microsoft"};
    const QString lower = key.toLower();
    for (const QString& bundled : kBundled) {
        if (bundled == lower) {
            return lower;
        }
    }
    return QStringLiteral("default");
}

// Goes through oidcIconKey(), so an unknown provider name never ends up in the path: "Okta" gives
// ":/assets/auth-okta.svg", "keycloak" gives ":/assets/auth-default.svg".
QString oidcIconAsset(const QString& key)
{
    return ":/assets/auth-" + oidcIconKey(key) + ".svg";
}

std::optional<QByteArray> boundedSvgIcon(const std::optional<std::string>& icon)
{
    // The size is tested before the text is copied or parsed. The bound is inclusive: 65536 bytes
    // pass, 65537 do not.
    if (!icon || icon->size() > kMaxIconBytes) {
        return std::nullopt;
    }
    QByteArray bytes = QByteArray::fromStdString(*icon);
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid()) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace ui
