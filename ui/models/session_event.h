#pragma once

// Reading the fields of a session event. The core sends texts ("true" for true); a field of
// another kind throws, which fails the one handler that read it.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ui {

// The text of `key`, `fallback` when the event has none.
inline std::string evtText(const nlohmann::ordered_json& evt, const char* key, std::string fallback = {})
{
    auto it = evt.find(key);
    if (it == evt.end()) {
        return fallback;
    }
    if (!it->is_string()) {
        throw std::runtime_error(std::string("field \"") + key + "\" is not a text");
    }
    return it->get<std::string>();
}

// Only the exact text "true" is true; a missing field is false.
inline bool evtIsTrue(const nlohmann::ordered_json& evt, const char* key)
{
    return evtText(evt, key) == "true";
}

// An integer field, given as a JSON integer or a decimal text.
inline std::int64_t evtInteger(const nlohmann::ordered_json& evt, const char* key, std::int64_t fallback)
{
    auto it = evt.find(key);
    if (it == evt.end()) {
        return fallback;
    }
    if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    if (it->is_string()) {
        const auto& text = it->get_ref<const std::string&>();
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        if (used == text.size()) {
            return value;
        }
    }
    throw std::runtime_error(std::string("field \"") + key + "\" is not an integer");
}

} // namespace ui
