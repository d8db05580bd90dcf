#pragma once

// A saved window frame: size, top-left edge, maximized and full screen, each optional. Its text
// is a JSON object of exactly six keys in a fixed order, every key written (null when empty),
// numbers as doubles ("1280.0").

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace ui {

struct LastWindowPosition
{
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> offsetWidth;
    std::optional<double> offsetHeight;
    std::optional<bool> isMaximized;
    std::optional<bool> isFullscreen;

    bool operator==(const LastWindowPosition&) const = default;

    nlohmann::ordered_json toJson() const;
    std::string toString() const { return toJson().dump(); }
    // Stored texts are outside input: anything that is not such an object gives none, logged.
    static std::optional<LastWindowPosition> loadFromString(std::string_view text);
};

// A double or null as the record writes it: "1280.0", "0.5", "null".
std::string numberText(const std::optional<double>& value);
std::string flagText(const std::optional<bool>& value);

} // namespace ui
