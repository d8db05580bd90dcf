/*
 * Turns the peer's session list from JSON text into plain pairs, tolerating malformed input
 * instead of throwing.
 */
#include "windows_sessions.h"

#include <ui_log.h>

#include <nlohmann/json.hpp>

namespace ui {

std::vector<std::pair<std::string, std::string>> readWindowsSessions(const std::string& sessions)
{
    std::vector<std::pair<std::string, std::string>> out;
    // With exceptions off, broken text parses to a discarded value, which is not an array and so
    // takes the same path as valid JSON of another kind.
    const auto json = nlohmann::json::parse(sessions, nullptr, false);
    if (!json.is_array()) {
        log::warn("session_dialogs", "The Windows sessions are not a JSON array");
        return out;
    }
    auto textOf = [](const nlohmann::json& element, const char* key) {
        const auto it = element.find(key);
        return it != element.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    for (const auto& element : json) {
        if (element.is_object()) {
            out.emplace_back(textOf(element, "sid"), textOf(element, "name"));
        }
    }
    return out;
}

} // namespace ui
