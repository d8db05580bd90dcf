/*
 * Turns a session's cached state into JSON text and back. Writing emits a fixed set of keys;
 * reading goes through `member` and `typed`, which throw on a missing key or a wrong type, and
 * `fromString` turns any such exception into one log line and an empty result. A caller therefore
 * gets a complete record or none, never a half-filled one.
 */
#include "cached_peer_data.h"

#include <ui_log.h>

#include <algorithm>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::models";

using Json = CachedPeerData::Json;

// The reference points into `object`, so it is valid only while that object lives unchanged.
const Json& member(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end()) {
        throw std::runtime_error(std::string("missing \"") + key + "\"");
    }
    return *it;
}

// `is` is one of the JSON type's own predicates, such as `&Json::is_object`; `type` only words the
// error.
const Json& typed(const Json& object, const char* key, bool (Json::*is)() const noexcept, const char* type)
{
    const Json& value = member(object, key);
    if (!(value.*is)()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not " + type);
    }
    return value;
}

} // namespace

void CachedPeerData::addCursorData(Json event)
{
    // Copied before the event is moved into the list. An event without an id gets null here, so
    // such events share one slot and replace each other.
    const Json id = event.contains("id") ? event["id"] : Json();
    // With ids 1, 2 stored, a new event for 1 leaves the order 2, 1.
    std::erase_if(cursorDataList, [&id](const Json& entry) {
        auto it = entry.find("id");
        return it == entry.end() ? id.is_null() : *it == id;
    });
    cursorDataList.push_back(std::move(event));
}

std::string CachedPeerData::toString() const
{
    Json out = Json::object();
    out["updatePrivacyMode"] = Json::object();
    out["peerInfo"] = peerInfo;
    out["cursorDataList"] = Json::array();
    for (const auto& entry : cursorDataList) {
        out["cursorDataList"].push_back(entry);
    }
    out["lastCursorId"] = lastCursorId;
    out["permissions"] = Json::object();
    for (const auto& [name, granted] : permissions) {
        out["permissions"][name] = granted;
    }
    out["secure"] = secure;
    out["direct"] = direct;
    out["streamType"] = streamType;
    return out.dump();
}

std::optional<CachedPeerData> CachedPeerData::fromString(std::string_view text)
{
    try {
        // Malformed text throws here and is handled by the catch below, like the type errors.
        const Json json = Json::parse(text.begin(), text.end());
        if (!json.is_object()) {
            throw std::runtime_error("not a JSON object");
        }
        CachedPeerData data;
        // Checked for presence and type only; the value is not taken over.
        typed(json, "updatePrivacyMode", &Json::is_object, "an object");
        data.peerInfo = typed(json, "peerInfo", &Json::is_object, "an object");
        for (const auto& entry : typed(json, "cursorDataList", &Json::is_array, "an array")) {
            if (!entry.is_object()) {
                throw std::runtime_error("\"cursorDataList\" holds a non-object");
            }
            data.cursorDataList.push_back(entry);
        }
        data.lastCursorId = typed(json, "lastCursorId", &Json::is_object, "an object");
        for (const auto& [name, granted] : typed(json, "permissions", &Json::is_object, "an object").items()) {
            if (!granted.is_boolean()) {
                throw std::runtime_error("permission \"" + name + "\" is not a bool");
            }
            data.permissions[name] = granted.get<bool>();
        }
        data.secure = typed(json, "secure", &Json::is_boolean, "a bool").get<bool>();
        data.direct = typed(json, "direct", &Json::is_boolean, "a bool").get<bool>();
        data.streamType = typed(json, "streamType", &Json::is_string, "a text").get<std::string>();
        return data;
    } catch (const std::exception& e) {
        log::error(kLogTarget, std::string("Failed to parse CachedPeerData: ") + e.what());
        return std::nullopt;
    }
}

} // namespace ui
