#pragma once

// The typed arguments of the calls other windows make to the main window, and the core's
// connect status. Every decoder takes any JSON (other windows' arguments and the core's answers
// are outside input) and answers a value or why there is none; none of them throws.

#include <connect_routing.h>
#include <window_kind.h>
#include <window_manager.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ui {

using CallJson = nlohmann::ordered_json;

// A decoded value, or the text of why the call fails.
template <class T>
using Decoded = std::variant<T, std::string>;

// The helpers of every window's call decoders. The member `key` of an object, null when absent.
const CallJson* callMember(const CallJson& object, const char* key);
// An integer member within int's range; none for any other value.
std::optional<int> callIntMember(const CallJson& object, const char* key);
// The map itself, or the map a text argument holds as JSON; null for anything else.
CallJson callObjectOf(const CallJson& argument);
// "\"key\" must be " + type.
std::string mustBe(const char* key, const char* type);

// "show" and "hide": {"id": window id}.
Decoded<int> decodeWindowIdArgument(const CallJson& argument);

struct ConnectCall
{
    std::string id;
    ConnectOptions options;
};
// "connect": "id" and the five kind flags are required; the password, the shared-password flag,
// the relay flag and the token may be absent or null.
Decoded<ConnectCall> decodeConnectArgument(const CallJson& argument);

struct BumpMouseCall
{
    int dx = 0;
    int dy = 0;
};
Decoded<BumpMouseCall> decodeBumpMouseArgument(const CallJson& argument);

// "move_tab_to_new_window": "window id,peer id,session id,kind name". A field that does not parse
// leaves its value empty and adds its log line.
struct MoveTabCall
{
    std::optional<int> windowId;
    std::string peerId;
    std::string sessionId;
    std::optional<WindowType> type;
    std::vector<std::string> logLines;
};
MoveTabCall decodeMoveTabArgument(const CallJson& argument);

// "open_monitor_session": a JSON text with "window_id", "peer_id", "display", "display_count",
// "window_type" and an optional "screen_rect".
struct OpenMonitorCall
{
    int windowId = 0;
    std::string peerId;
    int display = 0;
    int displayCount = 0;
    std::optional<ScreenRect> screenRect;
    int windowType = 0;
};
Decoded<OpenMonitorCall> decodeOpenMonitorArgument(const CallJson& argument);

// "remote_window_coords": a text holding the asking window's id; none for anything else.
std::optional<int> decodeRemoteWindowCoordsArgument(const CallJson& argument);

// The core's connect status: "status_num" and "video_conn_count" as the home page reads them.
struct ConnectStatus
{
    // None when "status_num" is absent.
    std::optional<int> statusNum;
    // 0 when "video_conn_count" is absent or null.
    int videoConnCount = 0;
};
// Fails for a text that is no JSON object and for a field of the wrong type.
Decoded<ConnectStatus> decodeConnectStatus(const std::string& text);

// The window kind of a name ("Main", "RemoteDesktop", …, "Unknown").
std::optional<WindowType> windowTypeByName(const std::string& name);

} // namespace ui
