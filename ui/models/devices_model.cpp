/*
 * Turns the account's device list into peers. pull fetches the JSON list, asks the core for this
 * machine's uuid and hands both to parse, which gets each kept device's local alias through a
 * callback. The shared list is replaced in one step at the end, so a pull that ends early leaves
 * the old one in place.
 */
#include "devices_model.h"

#include "account_requests.h"

#include <platform_ffi.h>

#include <QString>

namespace ui {

namespace {

constexpr const char* kLogTarget = "devices";

} // namespace

DevicesModel& DevicesModel::instance(UiInstance& instance)
{
    return instance.registry().permanent<DevicesModel>(
        "", [&instance] { return std::make_shared<DevicesModel>(instance); });
}

std::string DevicesModel::platformOf(const std::string& os)
{
    // The whole text must match once lowered: "MacOS" gives "Mac OS", while "Windows 11" gives "".
    const QString text = QString::fromStdString(os).toLower();
    if (text == QLatin1String("macos")) {
        return "Mac OS";
    }
    if (text == QLatin1String("windows")) {
        return "Windows";
    }
    if (text == QLatin1String("linux")) {
        return "Linux";
    }
    if (text == QLatin1String("android")) {
        return "Android";
    }
    return {};
}

PeerList DevicesModel::parse(const nlohmann::ordered_json& list, const std::string& uuid,
                             const std::function<std::string(const std::string&)>& aliasOf)
{
    PeerList peers;
    for (const auto& device : list) {
        // The type is tested first, so textOf is asked for fields of objects only.
        if (!device.is_object() || textOf(device, "uuid") == uuid) {
            continue;
        }
        auto peer = std::make_shared<Peer>();
        peer->id = textOf(device, "id");
        if (peer->id.empty()) {
            continue;
        }
        peer->hostname = textOf(device, "name");
        peer->platform = platformOf(textOf(device, "os"));
        peer->alias = aliasOf(peer->id);
        peers.push_back(std::move(peer));
    }
    return peers;
}

Task<void> DevicesModel::pull()
{
    UiInstance& instance = m_instance;
    const auto list = co_await pullSignedInList(instance, "/api/devices", kLogTarget, "devices");
    if (!list) {
        co_return;
    }
    auto uuid = co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGetUuid(); });
    // parse runs the callback before it returns, with one synchronous core call per kept device; a
    // failed call leaves that alias empty.
    devices.set(parse(*list, uuid ? uuid.value() : std::string(), [&instance](const std::string& id) {
        auto alias =
            callCore(instance, [&id](bridge::TarnwickImpl& core) { return core.mainGetPeerOptionSync(id, "alias"); });
        return alias ? alias.value() : std::string();
    }));
}

} // namespace ui
