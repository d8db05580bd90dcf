/*
 * Builds, splits and labels the keys that tie a terminal tab to its peer and terminal id. Parsing
 * first cuts off the peer part and then reads the rest as a number, so callers that need just the
 * peer can stop after the first step.
 */
#include "terminal_tab_keys.h"

#include <ui_log.h>

#include <charconv>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::terminal_window";

} // namespace

bool isValidTerminalId(std::int64_t id)
{
    // The id is 64 bits wide so that a value such as 2,147,483,648 can be refused here before it
    // is narrowed to 32 bits.
    return id >= 1 && id <= kMaxTerminalId;
}

std::string terminalTabKey(const std::string& peerId, std::int64_t terminalId)
{
    return peerId + "_" + std::to_string(terminalId);
}

std::optional<std::string> tabKeyPeer(const std::string& key)
{
    const auto cut = key.rfind('_');
    // "_1" has its cut at 0, which would leave an empty peer id.
    if (cut == std::string::npos || cut < 1) {
        return std::nullopt;
    }
    return key.substr(0, cut);
}

std::optional<TerminalTabKey> parseTabKey(const std::string& key)
{
    auto peer = tabKeyPeer(key);
    if (!peer) {
        log::warn(kLogTarget, "[TerminalTabPage] Invalid tabKey format: " + key);
        return std::nullopt;
    }
    const char* first = key.data() + peer->size() + 1;
    const char* last = key.data() + key.size();
    std::int64_t id = 0;
    // from_chars stops at the first character it can't use, so "a_1x" reads 1 but ends before last
    // and is refused. A minus sign is read, and -3 then fails the range check.
    const auto [end, error] = std::from_chars(first, last, id);
    if (first == last || error != std::errc() || end != last || !isValidTerminalId(id)) {
        log::warn(kLogTarget, "[TerminalTabPage] Invalid terminalId in tabKey: " + key);
        return std::nullopt;
    }
    return TerminalTabKey{std::move(*peer), std::int32_t(id)};
}

std::string terminalTabLabel(const std::string& alias, const std::string& peerId, std::int64_t terminalId)
{
    return (alias.empty() ? peerId : alias) + " #" + std::to_string(terminalId);
}

} // namespace ui
