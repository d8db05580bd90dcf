#pragma once

// The four values that point the program at its own servers, and the configuration string that
// carries them through the clipboard: the compact JSON object of "host", "relay", "api" and
// "key", its UTF-8 bytes in URL-safe base64 with padding, the characters reversed.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace ui {

struct ServerConfig
{
    ServerConfig() = default;
    // Each value without its leading and trailing white space.
    ServerConfig(std::string_view idServer, std::string_view relayServer, std::string_view apiServer,
                 std::string_view key);

    // The options "custom-rendezvous-server", "relay-server", "api-server" and "key" of the
    // decoded option map; a missing one (or one that is no text) is empty.
    static ServerConfig fromOptions(const nlohmann::json& options);
    // A configuration string, or the plain JSON object; none when it cannot be read or a member
    // is neither text, null nor missing.
    static std::optional<ServerConfig> decode(std::string_view text);
    std::string encode() const;
    // The compact JSON of the record, non-ASCII characters as they are.
    std::string toJsonText() const;

    bool operator==(const ServerConfig&) const = default;

    std::string idServer;
    std::string relayServer;
    std::string apiServer;
    std::string key;
};

// The text without leading and trailing white space (Unicode's).
std::string trimmed(std::string_view text);

} // namespace ui
