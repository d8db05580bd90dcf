/*
 * Turns one JSON object into a Client record and back, picks the session type from its flags, and
 * parses connection ids given as text. fromJson pulls its values through readBool, readText and
 * readId, which share present() for the lookup and fail() for the exception. The first bad key in
 * reading order therefore ends the decode, and no partly filled record gets out. toJson writes the
 * same keys, so its output can be read by fromJson again.
 */
#include "client.h"

#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>

namespace ui {

namespace {

using Json = Client::Json;

// Folds a missing key and an explicit null into one nullptr, so the readers treat them alike. The
// pointer goes into json and is good only while that object lives unchanged.
const Json* present(const Json& json, const char* key)
{
    auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

[[noreturn]] void fail(const char* key, const char* what)
{
    throw std::invalid_argument(std::string("\"") + key + "\" " + what);
}

// The fallback stands in only for a missing or null key. A value of another type throws even then:
// "is_terminal": 0 is refused, not read as false.
bool readBool(const Json& json, const char* key, std::optional<bool> fallback = std::nullopt)
{
    const Json* value = present(json, key);
    if (!value) {
        if (fallback) {
            return *fallback;
        }
        fail(key, "is missing");
    }
    if (!value->is_boolean()) {
        fail(key, "is not a bool");
    }
    return value->get<bool>();
}

std::string readText(const Json& json, const char* key, bool optional = false)
{
    const Json* value = present(json, key);
    if (!value) {
        if (optional) {
            return {};
        }
        fail(key, "is missing");
    }
    if (!value->is_string()) {
        fail(key, "is not a text");
    }
    return value->get<std::string>();
}

std::int32_t readId(const Json& json, const char* key)
{
    const Json* value = present(json, key);
    if (!value) {
        fail(key, "is missing");
    }
    if (!value->is_number_integer()) {
        fail(key, "is not an integer");
    }
    // The parser stores non-negative numbers as unsigned, so each form is compared in its own type
    // before any narrowing: 4294967297 is refused instead of wrapping to 1.
    const bool fits = value->is_number_unsigned()
                          ? value->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int32_t>::max())
                          : value->get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                value->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (!fits) {
        fail(key, "is out of range");
    }
    return std::int32_t(value->get<std::int64_t>());
}

} // namespace

Client Client::fromJson(const Json& json)
{
    if (!json.is_object()) {
        throw std::invalid_argument("a client is not an object");
    }
    Client c;
    c.id = readId(json, "id");
    c.authorized = readBool(json, "authorized");
    c.isFileTransfer = readBool(json, "is_file_transfer");
    c.isViewCamera = readBool(json, "is_view_camera");
    c.isTerminal = readBool(json, "is_terminal", false);
    c.portForward = readText(json, "port_forward");
    c.name = readText(json, "name");
    c.avatar = readText(json, "avatar", true);
    c.peerId = readText(json, "peer_id");
    c.keyboard = readBool(json, "keyboard");
    c.clipboard = readBool(json, "clipboard");
    c.audio = readBool(json, "audio");
    c.file = readBool(json, "file");
    c.restart = readBool(json, "restart");
    c.recording = readBool(json, "recording");
    c.blockInput = readBool(json, "block_input");
    c.privacyMode = readBool(json, "privacy_mode", false);
    c.disconnected = readBool(json, "disconnected");
    c.fromSwitch = readBool(json, "from_switch");
    c.inVoiceCall = readBool(json, "in_voice_call");
    c.incomingVoiceCall = readBool(json, "incoming_voice_call");
    return c;
}

Client::Json Client::toJson() const
{
    // Json keeps insertion order, so the order of these assignments is the key order of the
    // written text.
    Json json = Json::object();
    json["id"] = id;
    json["authorized"] = authorized;
    json["is_file_transfer"] = isFileTransfer;
    json["is_view_camera"] = isViewCamera;
    json["is_terminal"] = isTerminal;
    json["port_forward"] = portForward;
    json["name"] = name;
    json["avatar"] = avatar;
    json["peer_id"] = peerId;
    json["keyboard"] = keyboard;
    json["clipboard"] = clipboard;
    json["audio"] = audio;
    json["file"] = file;
    json["restart"] = restart;
    json["recording"] = recording;
    json["block_input"] = blockInput;
    json["privacy_mode"] = privacyMode;
    json["disconnected"] = disconnected;
    json["from_switch"] = fromSwitch;
    json["in_voice_call"] = inVoiceCall;
    json["incoming_voice_call"] = incomingVoiceCall;
    return json;
}

ClientType Client::type() const
{
    // The flags can be set together, so the order of the checks decides: a record with
    // is_view_camera and a port_forward is a camera session.
    if (isFileTransfer) {
        return ClientType::file;
    }
    if (isViewCamera) {
        return ClientType::camera;
    }
    if (isTerminal) {
        return ClientType::terminal;
    }
    if (!portForward.empty()) {
        return ClientType::portForward;
    }
    return ClientType::remote;
}

std::int32_t parseConnectionId(const std::string& text)
{
    std::int32_t value = 0;
    // from_chars stops at the first character that doesn't fit, so end must reach the end of the
    // text: "12a" is refused, "-5" gives -5, and 2147483648 fails as out of range.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument("\"" + text + "\" is not a decimal connection id");
    }
    return value;
}

} // namespace ui
