/*
 * Turns panel states, panel actions and placements into JSON and back. The text decoders share a
 * parse step that yields nothing for malformed text or a non-object, then check a member's type
 * before converting it, so bad input needs no exceptions. States are read leniently, with defaults
 * for unusable members, while an action or placement is refused when a member it needs is
 * unusable. One table of kinds and names serves both directions of the action text.
 */
#include "toolbar_panel_messages.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

namespace {

using Json = nlohmann::ordered_json;

// A new kind needs a row here: without one it encodes to an object lacking "action", which the
// decoder refuses.
constexpr std::array<std::pair<PanelActionKind, std::string_view>, 7> kActionNames = {{
    {PanelActionKind::ready, "ready"},
    {PanelActionKind::display, "display"},
    {PanelActionKind::mic, "mic"},
    {PanelActionKind::sound, "sound"},
    {PanelActionKind::chat, "chat"},
    {PanelActionKind::hangup, "hangup"},
    {PanelActionKind::menu, "menu"},
}};

std::optional<Json> decodeMap(std::string_view text)
{
    auto json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    return json;
}

std::optional<int> intMember(const Json& map, const char* key)
{
    auto it = map.find(key);
    if (it == map.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    // The parser stores non-negative integers as unsigned, and reading a huge one as signed would
    // wrap: 18446744073709551615 would become -1 and pass the range check. Here it exceeds
    // 2147483647 and gives nothing.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        return v <= std::uint64_t(std::numeric_limits<int>::max()) ? std::optional(int(v)) : std::nullopt;
    }
    const auto v = it->get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return int(v);
}

bool trueMember(const Json& map, const char* key)
{
    auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

std::string encodePanelState(const PanelState& state)
{
    Json labels = Json::object();
    // The map itself would yield its labels alphabetically, "Chat" before "Display"; walking the
    // key list gives the fixed order and skips foreign keys.
    for (auto key : kPanelLabelKeys) {
        auto it = state.labels.find(std::string(key));
        if (it != state.labels.end()) {
            labels[std::string(key)] = it->second;
        }
    }
    Json json = Json::object();
    json["displays"] = state.displays;
    json["display"] = state.display;
    json["mic"] = state.mic;
    json["sound"] = state.sound;
    json["chat"] = state.chat;
    json["dark"] = state.dark;
    json["labels"] = std::move(labels);
    // Invalid UTF-8 in a label becomes a replacement character; the default handler would throw.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<PanelState> decodePanelState(std::string_view text)
{
    auto map = decodeMap(text);
    if (!map) {
        return std::nullopt;
    }
    PanelState state;
    state.displays = intMember(*map, "displays").value_or(0);
    state.display = intMember(*map, "display").value_or(0);
    state.mic = trueMember(*map, "mic");
    state.sound = trueMember(*map, "sound");
    state.chat = trueMember(*map, "chat");
    state.dark = trueMember(*map, "dark");
    auto labels = map->find("labels");
    if (labels != map->end() && labels->is_object()) {
        for (auto it = labels->begin(); it != labels->end(); ++it) {
            const bool known =
                std::find(kPanelLabelKeys.begin(), kPanelLabelKeys.end(), it.key()) != kPanelLabelKeys.end();
            if (known && it->is_string()) {
                state.labels[it.key()] = it->get<std::string>();
            }
        }
    }
    return state;
}

std::string encodePanelAction(const PanelAction& action)
{
    Json json = Json::object();
    for (const auto& [kind, name] : kActionNames) {
        if (kind == action.kind) {
            json["action"] = std::string(name);
        }
    }
    if (action.kind == PanelActionKind::display) {
        json["value"] = action.value;
    }
    return json.dump();
}

std::optional<PanelAction> decodePanelAction(std::string_view text)
{
    auto map = decodeMap(text);
    if (!map) {
        return std::nullopt;
    }
    auto name = map->find("action");
    if (name == map->end() || !name->is_string()) {
        return std::nullopt;
    }
    for (const auto& [kind, known] : kActionNames) {
        if (name->get<std::string>() != known) {
            continue;
        }
        // The value stays 0 for every kind but display, so a stray one is dropped:
        // {"action":"hangup","value":2} gives hangup with 0.
        PanelAction action{kind, 0};
        if (kind == PanelActionKind::display) {
            auto value = intMember(*map, "value");
            if (!value) {
                return std::nullopt;
            }
            action.value = *value;
        }
        return action;
    }
    return std::nullopt;
}

std::optional<PanelPlacement> decodePanelPlacement(const Json& reply)
{
    if (!reply.is_object()) {
        return std::nullopt;
    }
    auto side = reply.find("side");
    auto top = reply.find("top");
    if (side == reply.end() || !side->is_string() || top == reply.end() || !top->is_number()) {
        return std::nullopt;
    }
    const double y = top->get<double>();
    // A Json built in code can hold infinity or NaN, neither of which is a position.
    if (!std::isfinite(y)) {
        return std::nullopt;
    }
    return PanelPlacement{side->get<std::string>() == "left", y};
}

Json encodePanelPlacement(const PanelPlacement& placement)
{
    // Each inner pair starts with a string, so the nested braces build an object and not an array.
    return Json{{"side", placement.left ? "left" : "right"}, {"top", placement.top}};
}

} // namespace ui
