#pragma once

// The outside input of the session windows with one tab per peer (remote desktop, camera): the
// launch parameters of the window and the arguments other windows send with their calls. Every
// decoder takes any JSON, never throws, and refuses or drops what is of the wrong kind with a
// debug line of its own.

#include <main_call_args.h>
#include <passed_session_options.h>
#include <session_id.h>

#include <QRectF>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// One session tab's parameters: a window's launch map or a call adding a tab.
struct SessionTabArgs
{
    // Empty without a text "id": the window then starts with no tab.
    std::string id;
    // Lower-case; none when absent or not a UUID (the takeover window is then dropped too).
    std::optional<bridge::SessionId> sessionId;
    // A "session_id" was given but is no UUID: the camera window then adds no tab.
    bool sessionIdInvalid = false;
    // "tab_window_id", "display", "displays" (only their integer elements), "password",
    // "forceRelay", "isSharedPassword".
    PassedSessionOptions session;
    std::optional<QRectF> screenRect;
    // The remote-desktop window's "switch_uuid" and the camera window's "connToken".
    std::optional<std::string> switchUuid;
    std::optional<std::string> connToken;
    // The launch map's "windowId".
    std::optional<int> windowId;
    // What was refused or dropped, one debug line each; never a member's value.
    std::vector<std::string> logLines;
};

// Any JSON value (a map is expected); `invalidSessionIdLine` is the line of a "session_id" that
// is no UUID.
SessionTabArgs decodeSessionTabArgs(const CallJson& map, std::string_view invalidSessionIdLine);
// The window's launch parameters.
SessionTabArgs decodeSessionWindowLaunch(const CallJson& launchMap);
// "new_remote_desktop", "new_view_camera": a map or its JSON text; fails without a non-empty
// text "id".
Decoded<SessionTabArgs> decodeNewSessionArgument(const CallJson& argument);

// "active_session": the peer id as a text; none for any other value.
std::optional<std::string> decodePeerIdArgument(const CallJson& argument);

struct DisplaySessionCall
{
    std::string id;
    int display = 0;
};
// "active_display_session": {"id" (text), "display" (integer)}, a map or its JSON text.
Decoded<DisplaySessionCall> decodeDisplaySessionArgument(const CallJson& argument);

struct CachedSessionDataCall
{
    std::string id;
    bool close = false;
};
// "get_cached_session_data": {"id" (text), "close" (boolean)}, both required.
Decoded<CachedSessionDataCall> decodeCachedSessionDataArgument(const CallJson& argument);

// "set_fullscreen": on only for the exact text "true".
bool decodeFullscreenArgument(const CallJson& argument);

} // namespace ui
