/*
 * Converts peer records to and from JSON and reports a value of the wrong type as an error text. A
 * group API answer goes through PeerPayload::fromJson and then toPeer, which builds a JSON object
 * and hands it to Peer::fromJson, so both sources end in the same checks. Strictness depends on
 * the key: most texts fail on a wrong type, while a peer's relay flag and note and a payload's
 * info fall back to their defaults. Each writer picks its own set of fields, and none of them
 * writes the online flag.
 */
#include "peer.h"

#include <QString>

namespace ui {

namespace {

using Json = nlohmann::ordered_json;

// The value of `key` as text: absent or null gives "", anything but a text fails.
bool readText(const Json& json, const char* key, std::string& into, std::string& error)
{
    auto it = json.find(key);
    // The target is cleared here, so a missing key overwrites whatever it held before.
    if (it == json.end() || it->is_null()) {
        into.clear();
        return true;
    }
    if (!it->is_string()) {
        error = std::string("\"") + key + "\" is not a text";
        return false;
    }
    into = it->get<std::string>();
    return true;
}

// A value's text form: a text as it is, anything else as its JSON.
std::string textForm(const Json& value)
{
    // Invalid UTF-8 is replaced while dumping, where the default handler would throw. The number 7
    // becomes "7".
    return value.is_string() ? value.get<std::string>() : value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

qel_common::Result<Peer, std::string> Peer::fromJson(const Json& json)
{
    if (!json.is_object()) {
        return std::string("a peer is not an object");
    }
    Peer peer;
    std::string error;
    // Each key points at its field in the local peer, so a further text field needs just one more
    // row. The loop stops at the first bad value, and the half-filled peer is dropped.
    const std::pair<const char*, std::string*> texts[] = {
        {"id", &peer.id},
        {"hash", &peer.hash},
        {"password", &peer.password},
        {"username", &peer.username},
        {"hostname", &peer.hostname},
        {"platform", &peer.platform},
        {"alias", &peer.alias},
        {"rdpPort", &peer.rdpPort},
        {"rdpUsername", &peer.rdpUsername},
        {"loginName", &peer.loginName},
        {"device_group_name", &peer.deviceGroupName},
    };
    for (const auto& [key, field] : texts) {
        if (!readText(json, key, *field, error)) {
            return error;
        }
    }
    if (auto tags = json.find("tags"); tags != json.end() && !tags->is_null()) {
        if (!tags->is_array()) {
            return std::string("\"tags\" is not a list");
        }
        // Tags are texts for every reader; another element keeps its JSON form.
        for (const auto& tag : *tags) {
            peer.tags.push_back(textForm(tag));
        }
    }
    // Only the text "true": peers and caches write the flag as text.
    auto relay = json.find("forceAlwaysRelay");
    // A JSON boolean true therefore reads as false, without an error.
    peer.forceAlwaysRelay = relay != json.end() && relay->is_string() && relay->get<std::string>() == "true";
    // Unlike the texts in the table, a note of another type is ignored and leaves the field empty.
    if (auto note = json.find("note"); note != json.end() && note->is_string()) {
        peer.note = note->get<std::string>();
    }
    // Three states are kept apart: absent or null leaves the optional empty, which differs from a
    // stored false.
    if (auto same = json.find("same_server"); same != json.end() && !same->is_null()) {
        if (!same->is_boolean()) {
            return std::string("\"same_server\" is not a boolean");
        }
        peer.sameServer = same->get<bool>();
    }
    return peer;
}

std::shared_ptr<Peer> Peer::copy(const Peer& peer)
{
    return std::make_shared<Peer>(peer);
}

Json Peer::toJson() const
{
    // The keys match those fromJson reads, and the relay flag goes out as text because fromJson
    // accepts no boolean for it. An unknown same_server is written as null and reads back as
    // unknown.
    return Json{{"id", id},
                {"hash", hash},
                {"password", password},
                {"username", username},
                {"hostname", hostname},
                {"platform", platform},
                {"alias", alias},
                {"tags", tags},
                {"forceAlwaysRelay", forceAlwaysRelay ? "true" : "false"},
                {"rdpPort", rdpPort},
                {"rdpUsername", rdpUsername},
                {"loginName", loginName},
                {"device_group_name", deviceGroupName},
                {"note", note},
                {"same_server", sameServer ? Json(*sameServer) : Json(nullptr)}};
}

Json Peer::toCustomJson(bool includingHash) const
{
    Json json{{"id", id},       {"username", username}, {"hostname", hostname}, {"platform", platform},
              {"alias", alias}, {"tags", tags}};
    if (includingHash) {
        json["hash"] = hash;
    }
    return json;
}

Json Peer::toGroupCacheJson() const
{
    // The login name is stored under "login_name" here, not under the "loginName" of toJson.
    return Json{{"id", id},
                {"username", username},
                {"hostname", hostname},
                {"platform", platform},
                {"login_name", loginName},
                {"device_group_name", deviceGroupName}};
}

qel_common::Result<PeerPayload, std::string> PeerPayload::fromJson(const Json& json)
{
    if (!json.is_object()) {
        return std::string("a peer is not an object");
    }
    PeerPayload payload;
    std::string error;
    // The checks short-circuit, so the error names the first bad key in this order.
    if (!readText(json, "id", payload.id, error) || !readText(json, "user_name", payload.userName, error) ||
        !readText(json, "device_group_name", payload.deviceGroupName, error) ||
        !readText(json, "note", payload.note, error)) {
        return error;
    }
    // Anything but an object leaves the default empty object in place, so toPeer can search it
    // without checking its type.
    if (auto info = json.find("info"); info != json.end() && info->is_object()) {
        payload.info = *info;
    }
    // The status is checked but not kept. A null fails here, although the text keys above accept
    // it.
    if (auto status = json.find("status"); status != json.end() && !status->is_number()) {
        return std::string("\"status\" is not a number");
    }
    if (auto user = json.find("user"); user != json.end() && !user->is_string()) {
        return std::string("\"user\" is not a text");
    }
    return payload;
}

qel_common::Result<Peer, std::string> PeerPayload::toPeer() const
{
    auto os = info.find("os");
    auto username = info.find("username");
    auto deviceName = info.find("device_name");
    // Values from info are passed on unconverted, so a user name or device name that is a number
    // makes Peer::fromJson fail. Absent ones end up as "".
    return Peer::fromJson(Json{{"id", id},
                               {"loginName", userName},
                               {"username", username == info.end() ? Json("") : *username},
                               {"platform", platformOf(os == info.end() ? Json(nullptr) : *os).value_or("")},
                               {"hostname", deviceName == info.end() ? Json(nullptr) : *deviceName},
                               {"device_group_name", deviceGroupName},
                               {"note", note}});
}

std::optional<std::string> PeerPayload::platformOf(const Json& os)
{
    if (os.is_null()) {
        return std::nullopt;
    }
    const QString text = QString::fromStdString(textForm(os));
    // The part before the first " / " decides, ignoring case: "Windows / 11" gives "windows".
    // Without a separator the whole text is compared.
    const QString first = text.section(QStringLiteral(" / "), 0, 0).toLower();
    if (first == QLatin1String("windows")) {
        return "Windows";
    }
    if (first == QLatin1String("linux")) {
        return "Linux";
    }
    if (first == QLatin1String("macos")) {
        return "Mac OS";
    }
    if (first == QLatin1String("android")) {
        return "Android";
    }
    // Catches Linux named elsewhere in the text: "Ubuntu / Linux 6" has "ubuntu" as its first part
    // and still gives "Linux".
    if (text.toLower().contains(QLatin1String("linux"))) {
        return "Linux";
    }
    return std::nullopt;
}

} // namespace ui
