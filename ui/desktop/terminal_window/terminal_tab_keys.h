#pragma once

// The key of a terminal tab: the peer id, "_" and the terminal id in decimal. Peer ids may hold
// underscores; only the last one separates. Terminal ids run from 1 to 2,147,483,647.

#include <cstdint>
#include <optional>
#include <string>

namespace ui {

inline constexpr std::int64_t kMaxTerminalId = 2'147'483'647;

bool isValidTerminalId(std::int64_t id);

struct TerminalTabKey
{
    std::string peerId;
    std::int32_t terminalId = 0;
    bool operator==(const TerminalTabKey&) const = default;
};

std::string terminalTabKey(const std::string& peerId, std::int64_t terminalId);
// Logs a key that does not parse.
std::optional<TerminalTabKey> parseTabKey(const std::string& key);
// The key cut before its last underscore (at position 1 or later), whatever follows it.
std::optional<std::string> tabKeyPeer(const std::string& key);
// "office #2": the alias when it is not empty, else the peer id.
std::string terminalTabLabel(const std::string& alias, const std::string& peerId, std::int64_t terminalId);

// The tab a clipboard write came from.
struct TerminalClipboardSource
{
    std::string peerId;
    std::string tabKey;
    std::int32_t terminalId = 0;
    bool operator==(const TerminalClipboardSource&) const = default;
};

} // namespace ui
