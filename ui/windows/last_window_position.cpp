/*
 * Turns a saved window position into JSON and back. Writing sends each field through orNull, so an
 * empty one becomes null; reading uses numberAt and flagAt, which take a missing key and a null
 * alike as empty and throw on a wrong type. loadFromString catches those throws together with the
 * parser's, so one bad field rejects the whole text.
 */
#include "last_window_position.h"

#include <ui_log.h>

#include <stdexcept>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

template <class T>
Json orNull(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

std::optional<double> numberAt(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    // Integers pass too: a stored 1280 is read as 1280.0 and written back as "1280.0".
    if (!it->is_number()) {
        throw std::invalid_argument(std::string(key) + " is not a number");
    }
    return it->get<double>();
}

std::optional<bool> flagAt(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_boolean()) {
        throw std::invalid_argument(std::string(key) + " is not a boolean");
    }
    return it->get<bool>();
}

} // namespace

Json LastWindowPosition::toJson() const
{
    // ordered_json keeps the order of insertion, so the order of these assignments is the key
    // order of the text.
    Json out = Json::object();
    out["width"] = orNull(width);
    out["height"] = orNull(height);
    out["offsetWidth"] = orNull(offsetWidth);
    out["offsetHeight"] = orNull(offsetHeight);
    out["isMaximized"] = orNull(isMaximized);
    out["isFullscreen"] = orNull(isFullscreen);
    return out;
}

std::optional<LastWindowPosition> LastWindowPosition::loadFromString(std::string_view text)
{
    // Empty text gives none without an error in the log, unlike text that does not parse.
    if (text.empty()) {
        return std::nullopt;
    }
    try {
        const Json json = Json::parse(text.begin(), text.end());
        if (!json.is_object()) {
            throw std::invalid_argument("not a JSON object");
        }
        LastWindowPosition out;
        out.width = numberAt(json, "width");
        out.height = numberAt(json, "height");
        out.offsetWidth = numberAt(json, "offsetWidth");
        out.offsetHeight = numberAt(json, "offsetHeight");
        out.isMaximized = flagAt(json, "isMaximized");
        out.isFullscreen = flagAt(json, "isFullscreen");
        return out;
    } catch (const std::exception& e) {
        log::error("ui::windows", "Failed to load LastWindowPosition \"" + std::string(text) + "\" " + e.what());
        return std::nullopt;
    }
}

// Goes through the same orNull as toJson, so the text equals what the record holds for that field.
std::string numberText(const std::optional<double>& value)
{
    return orNull(value).dump();
}

std::string flagText(const std::optional<bool>& value)
{
    return orNull(value).dump();
}

} // namespace ui
