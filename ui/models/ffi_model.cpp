#include "ffi_model.h"

#include <ui_log.h>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::session";

// A "peer_info" field that is a JSON text: its value, or null when absent or unreadable.
FfiModel::Event jsonTextField(const FfiModel::Event& evt, const char* key)
{
    auto it = evt.find(key);
    if (it == evt.end() || !it->is_string()) {
        return nullptr;
    }
    return FfiModel::Event::parse(it->get<std::string>(), nullptr, false);
}

std::string textField(const FfiModel::Event& evt, const char* key)
{
    auto it = evt.find(key);
    return it != evt.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Display evtToDisplay(const FfiModel::Event& object)
{
    Display d;
    auto real = [&](const char* key, double& into) {
        if (auto it = object.find(key); it != object.end() && it->is_number()) {
            into = it->get<double>();
        }
    };
    auto integer = [&](const char* key, int& into) {
        if (auto it = object.find(key); it != object.end() && it->is_number_integer()) {
            into = it->get<int>();
        }
    };
    real("x", d.x);
    real("y", d.y);
    integer("width", d.width);
    integer("height", d.height);
    integer("original_width", d.originalWidth);
    integer("original_height", d.originalHeight);
    auto embedded = object.find("cursor_embedded");
    d.cursorEmbedded = embedded != object.end() && *embedded == 1;
    return d;
}

} // namespace

FfiModel::FfiModel(const bridge::SessionId& sessionId)
    : sessionId(sessionId)
{
    clear();
}

void FfiModel::clear()
{
    m_pi = std::make_unique<PeerInfo>();
    lastSelectedDisplay.reset();
    pendingMonitorRestore.reset();
    secure.reset();
    direct.reset();
    permissions.clear();
}

FfiModel::Dispatcher FfiModel::startEventListener(const bridge::SessionId&, const std::string& peerId)
{
    return [this, peerId](Event event) -> Task<void> {
        const std::string name = textField(event, "name");
        if (name == "peer_info") {
            co_await handlePeerInfo(std::move(event), peerId, false);
            co_return;
        }
        log::info(kLogTarget, "session event " + name);
    };
}

void FfiModel::setPermissions(const std::map<std::string, bool>& granted)
{
    permissions.clear();
    permissions.insert(granted.begin(), granted.end());
}

void FfiModel::setConnectionType(const std::string&, bool isSecure, bool isDirect, const std::string& streamType)
{
    cachedPeerData.secure = isSecure;
    cachedPeerData.direct = isDirect;
    cachedPeerData.streamType = streamType;
    secure = isSecure;
    direct = isDirect;
}

std::optional<int> FfiModel::takePendingMonitorRestore()
{
    return std::exchange(pendingMonitorRestore, std::nullopt);
}

Task<void> FfiModel::handleCachedPeerData(CachedPeerData data, std::string peerId)
{
    setConnectionType(peerId, data.secure, data.direct, data.streamType);
    cachedPeerData.cursorDataList = data.cursorDataList;
    cachedPeerData.lastCursorId = data.lastCursorId;
    co_await handlePeerInfo(data.peerInfo, peerId, true);
}

Task<void> FfiModel::handlePeerInfo(Event evt, std::string, bool fromCache)
{
    Event cached = evt;
    cached.erase("resolutions");
    cachedPeerData.peerInfo = std::move(cached);
    PeerInfo& info = pi();
    info.version = textField(evt, "version");
    info.username = textField(evt, "username");
    info.hostname = textField(evt, "hostname");
    info.platform = textField(evt, "platform");
    info.sasEnabled = textField(evt, "sas_enabled") == "true";
    const std::string current = textField(evt, "current_display");
    try {
        const int c = current.empty() ? 0 : std::stoi(current);
        if (info.primaryDisplay == -1) {
            info.primaryDisplay = c;
        }
        // A session taken over keeps the display its tab showed.
        if (!fromCache) {
            info.currentDisplay = c;
        }
    } catch (const std::exception&) {
        log::warn(kLogTarget, "peer_info: current_display is no number: " + current);
    }
    std::vector<Display> displays;
    const Event list = jsonTextField(evt, "displays");
    if (list.is_array()) {
        for (const auto& object : list) {
            if (object.is_object()) {
                displays.push_back(evtToDisplay(object));
            }
        }
    }
    const int count = static_cast<int>(displays.size());
    info.displays.set(std::move(displays));
    info.displaysCount.set(count);
    if (count > 0) {
        waitForFirstImage.set(true);
    }
    info.isSet.set(true);
    Q_EMIT info.changed();
    Q_EMIT changed();
    co_return;
}

std::optional<QRectF> FfiModel::displaysRect() const
{
    const auto shown = pi().getCurDisplays();
    if (shown.empty()) {
        return std::nullopt;
    }
    QRectF rect;
    for (const auto& d : shown) {
        rect = rect.united(QRectF(d.x, d.y, d.width, d.height));
    }
    return rect;
}

} // namespace ui
