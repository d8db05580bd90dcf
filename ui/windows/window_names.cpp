/*
 * Builds window titles and tab labels from the app name, the window kind and the peer record held
 * by the core. A title with a peer reads that record twice, once for the alias and once for the
 * hostname. A record that can't be read or parsed costs only the part it was read for, so a label
 * can always fall back to the peer id.
 */
#include "window_names.h"

#include <platform_ffi.h>
#include <translate_options.h>

#include <ui_log.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace ui {
namespace {

// Works byte by byte; the cast keeps bytes above 127 from reaching tolower as negative values,
// which is undefined.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The stored peer record; none when the peer has none.
std::optional<nlohmann::json> peerRecord(UiInstance& instance, const std::string& peerId)
{
    auto text = callCore(instance, [&](auto& core) { return core.mainGetPeerSync(peerId); });
    if (!text) {
        // Thrown like a parse error, so both callers handle either failure in one catch.
        throw std::runtime_error(text.error().message);
    }
    if (text->empty()) {
        return std::nullopt;
    }
    return nlohmann::json::parse(*text);
}

std::string peerAlias(UiInstance& instance, const std::string& peerId)
{
    try {
        auto record = peerRecord(instance, peerId);
        if (record && record->is_object()) {
            auto alias = record->find("alias");
            if (alias != record->end() && alias->is_string()) {
                return alias->get<std::string>();
            }
        }
    } catch (const std::exception&) {
        // The label falls back to the peer id; getDesktopTabLabel reports the failure.
    }
    return {};
}

} // namespace

std::string getWindowName(UiInstance& instance, std::optional<WindowType> overrideType)
{
    const std::string name = appName(instance);
    // The override wins, then the window's own kind, then Main.
    switch (overrideType.value_or(instance.windowType.value_or(WindowType::Main))) {
    case WindowType::FileTransfer:
        return "File Transfer - " + name;
    case WindowType::ViewCamera:
        return "View Camera - " + name;
    case WindowType::PortForward:
        return "Port Forward - " + name;
    case WindowType::RemoteDesktop:
        return "Remote Desktop - " + name;
    case WindowType::Main:
    case WindowType::Terminal:
    case WindowType::Unknown:
        return name;
    }
    return name;
}

std::string getWindowNameWithId(UiInstance& instance, const std::string& peerId, std::optional<WindowType> overrideType)
{
    return getDesktopTabLabel(instance, peerId, peerAlias(instance, peerId)) + " - " +
           getWindowName(instance, overrideType);
}

std::string getDesktopTabLabel(UiInstance& instance, const std::string& peerId, const std::string& alias)
{
    std::string label = alias.empty() ? peerId : alias;
    try {
        auto record = peerRecord(instance, peerId);
        if (!record) {
            return label;
        }
        // at throws when either key is absent or the record isn't an object; the catch below then
        // leaves the label as it stands.
        const auto& hostname = record->at("info").at("hostname");
        if (hostname.is_string()) {
            const auto name = hostname.get<std::string>();
            // "Demo" with the hostname "demo-pc" becomes "Demo@demo-pc", while "Office DEMO-PC"
            // already holds it and stays.
            if (!name.empty() && lower(label).find(lower(name)) == std::string::npos) {
                label += "@" + name;
            }
        }
    } catch (const std::exception& e) {
        log::warn("ui::windows", std::string("Failed to get hostname:") + e.what());
    }
    return label;
}

std::string nonBreaking(const std::string& text)
{
    // Going byte by byte can't split a UTF-8 character, since a space byte never occurs inside
    // one; each space grows from one byte to two.
    std::string out;
    for (char c : text) {
        if (c == ' ') {
            out += "\xC2\xA0";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace ui
