#pragma once

// What the OIDC sign-in reads from outside: the server's login options as buttons take them, the
// core's progress answers, and the provider names and icons.

#include <result.h>

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// One provider of the login options.
struct ConfigOP
{
    std::string name;
    // SVG text, or none.
    std::optional<std::string> icon;

    bool operator==(const ConfigOP&) const = default;
};

// The list is refused as a whole when an option is not an object, its "name" is not text or
// its "icon" is neither text nor null.
qel_common::Result<std::vector<ConfigOP>> configOpsFromOptions(const std::vector<nlohmann::ordered_json>& options);

// One answer of the core to the progress query.
struct OidcAuthResult
{
    std::string stateMsg;
    std::string failedMsg;
    std::string url;
    bool urlLaunched = false;
    // When set, the sign-in is over and this is the server's login answer.
    std::optional<nlohmann::ordered_json> authBody;
};

inline constexpr char kRequestingAuth[] = "Requesting account auth";
inline constexpr char kWaitingAuth[] = "Waiting account auth";

// None for an empty text or JSON null; an answer that is not an object of the expected member
// types is an error. "Requesting account auth" without a URL reads as "Waiting account auth".
qel_common::Result<std::optional<OidcAuthResult>> readOidcAuthResult(const std::string& text);

// The bundled icon's key: the key lower-cased when there is an icon of it, else "default".
QString oidcIconKey(const QString& key);
// ":/assets/auth-<key>.svg".
QString oidcIconAsset(const QString& key);

inline constexpr std::size_t kMaxIconBytes = 64 * 1024;
// The server's SVG text when it is at most 64 KiB and reads as SVG; none otherwise.
std::optional<QByteArray> boundedSvgIcon(const std::optional<std::string>& icon);

} // namespace ui
