/*
 * Turns the JSON that reaches a session window, its launch map or the argument of a call from
 * another window, into typed values. The member readers at the top treat a missing or null member
 * as not given, and a member of the wrong kind as refused with a log line. decodeSessionTabArgs
 * uses them to fill a whole tab and keeps going past bad members, while the call decoders return
 * either the value or one error text. Calls may carry their map as JSON text, which is unpacked
 * first; the launch map is taken as it is.
 */
#include "remote_window_args.h"

#include <monitors.h>

namespace ui {
namespace {

// A text member; a present member of another kind is refused with its line.
std::optional<std::string> textMember(const CallJson& map, const char* key, std::vector<std::string>& lines)
{
    const auto* value = callMember(map, key);
    // Absent and null are both normal and leave no line; only a value of another kind is worth
    // one.
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        lines.push_back(mustBe(key, "a text"));
        return std::nullopt;
    }
    return value->get<std::string>();
}

// No conversion takes place: the text "yes" or the number 1 is refused, not read as true.
std::optional<bool> boolMember(const CallJson& map, const char* key, std::vector<std::string>& lines)
{
    const auto* value = callMember(map, key);
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        lines.push_back(mustBe(key, "a boolean"));
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<int> intOf(const CallJson& map, const char* key, std::vector<std::string>& lines)
{
    const auto* value = callMember(map, key);
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    // Reached only for a member that is present, so no value here means a wrong kind, such as 1.5,
    // and earns a line.
    auto number = callIntMember(map, key);
    if (!number) {
        lines.push_back(mustBe(key, "an integer"));
    }
    return number;
}

// Each element that is no integer in int's range is dropped on its own.
std::optional<std::vector<std::int32_t>> displaysOf(const CallJson& map, std::vector<std::string>& lines)
{
    const auto* value = callMember(map, "displays");
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_array()) {
        lines.push_back(mustBe("displays", "a list of integers"));
        return std::nullopt;
    }
    // Once the member is a list the result is present, even if every element was dropped: ["1"]
    // gives an empty list, not none.
    std::vector<std::int32_t> displays;
    for (std::size_t i = 0; i < value->size(); ++i) {
        // callIntMember reads members of a map, so the element is wrapped in one to get the same
        // integer and range check.
        const CallJson element = {{"d", (*value)[i]}};
        if (auto display = callIntMember(element, "d")) {
            displays.push_back(*display);
        } else {
            // Names the position in the list as sent, not in the shortened result, and leaves out
            // the value.
            lines.push_back("\"displays\" element " + std::to_string(i) + " is no integer, dropped");
        }
    }
    return displays;
}

// A type of its own, because a decoded result tells value and error apart by type and the error is
// already a std::string.
struct PeerId
{
    std::string text;
};

// The text "id" of a call's map.
Decoded<PeerId> peerIdOfMap(const CallJson& map)
{
    if (!map.is_object()) {
        return std::string("the argument must be a JSON map");
    }
    const auto* id = callMember(map, "id");
    // An empty text passes here; only decodeNewSessionArgument insists on a non-empty id.
    if (!id || !id->is_string()) {
        return mustBe("id", "a text");
    }
    return PeerId{id->get<std::string>()};
}

} // namespace

SessionTabArgs decodeSessionTabArgs(const CallJson& map, std::string_view invalidSessionIdLine)
{
    SessionTabArgs args;
    if (!map.is_object()) {
        args.logLines.push_back("the parameters are no JSON map");
        return args;
    }
    auto& lines = args.logLines;
    args.id = textMember(map, "id", lines).value_or("");
    // Must be read before "session_id", since an invalid one clears it below; read afterwards, the
    // takeover window would come back.
    args.session.tabWindowId = intOf(map, "tab_window_id", lines);
    // A null "session_id" counts as absent: no line, and the tab window id stays.
    if (const auto* session = callMember(map, "session_id"); session && !session->is_null()) {
        if (session->is_string()) {
            args.sessionId = bridge::SessionId::parse(session->get<std::string>());
        }
        // Catches both a text that is no UUID and a value that is no text, such as 42, which was
        // never parsed.
        if (!args.sessionId) {
            // A takeover it cannot name: the tab starts a session of its own instead.
            lines.emplace_back(invalidSessionIdLine);
            args.sessionIdInvalid = true;
            args.session.tabWindowId.reset();
        }
    }
    args.session.display = intOf(map, "display", lines);
    args.session.displays = displaysOf(map, lines);
    // Gets no log list, so a malformed rectangle is dropped without a line.
    args.screenRect = parseParamScreenRect(map);
    args.session.password = textMember(map, "password", lines);
    args.switchUuid = textMember(map, "switch_uuid", lines);
    args.connToken = textMember(map, "connToken", lines);
    args.session.forceRelay = boolMember(map, "forceRelay", lines);
    args.session.isSharedPassword = boolMember(map, "isSharedPassword", lines);
    args.windowId = intOf(map, "windowId", lines);
    return args;
}

SessionTabArgs decodeSessionWindowLaunch(const CallJson& launchMap)
{
    return decodeSessionTabArgs(launchMap, "invalid session_id in launch parameters");
}

Decoded<SessionTabArgs> decodeNewSessionArgument(const CallJson& argument)
{
    // Unpacks a map sent as JSON text; whatever does not come out as a map is refused next.
    const CallJson map = callObjectOf(argument);
    if (!map.is_object()) {
        return std::string("the argument must be a JSON map");
    }
    auto args = decodeSessionTabArgs(map, "invalid session_id in the call's arguments");
    // A missing id, one of the wrong kind and an empty one all arrive here as "", so one error
    // covers the three.
    if (args.id.empty()) {
        return mustBe("id", "a non-empty text");
    }
    // Members dropped on the way do not fail the call; their lines travel along in logLines.
    return args;
}

std::optional<std::string> decodePeerIdArgument(const CallJson& argument)
{
    if (!argument.is_string()) {
        return std::nullopt;
    }
    return argument.get<std::string>();
}

Decoded<DisplaySessionCall> decodeDisplaySessionArgument(const CallJson& argument)
{
    const CallJson map = callObjectOf(argument);
    auto id = peerIdOfMap(map);
    if (const auto* error = std::get_if<std::string>(&id)) {
        return *error;
    }
    const auto display = callIntMember(map, "display");
    if (!display) {
        return mustBe("display", "an integer");
    }
    return DisplaySessionCall{std::move(std::get<PeerId>(id).text), *display};
}

Decoded<CachedSessionDataCall> decodeCachedSessionDataArgument(const CallJson& argument)
{
    const CallJson map = callObjectOf(argument);
    auto id = peerIdOfMap(map);
    if (const auto* error = std::get_if<std::string>(&id)) {
        return *error;
    }
    // Required and strictly boolean: the text "true" is an error, not a request to close.
    const auto* close = callMember(map, "close");
    if (!close || !close->is_boolean()) {
        return mustBe("close", "a boolean");
    }
    return CachedSessionDataCall{std::move(std::get<PeerId>(id).text), close->get<bool>()};
}

bool decodeFullscreenArgument(const CallJson& argument)
{
    // The boolean true counts as off too, since only a text is compared.
    return argument.is_string() && argument.get<std::string>() == "true";
}

} // namespace ui
