/*
 * Turns loosely typed JSON into the structs the main window works with, checking each member's
 * type on the way. Look-ups go through callMember, and integers through callIntMember, which adds
 * the range check. Decoders that return Decoded stop at the first bad member and answer with its
 * message, so the order of the checks decides which error is reported. decodeMoveTabArgument
 * differs: it returns a call in any case and collects its complaints as log lines.
 */
#include "main_call_args.h"

#include <charconv>
#include <string_view>

namespace ui {
namespace {

// Accepts only a whole decimal number: "12" gives 12, "12a" stops at the "a" and fails, and " 5"
// or "+5" fail because from_chars skips neither blanks nor a plus sign. error is written only on
// failure.
std::optional<int> parseInt(const std::string& text, std::string& error)
{
    int value = 0;
    const auto* end = text.data() + text.size();
    auto [stop, code] = std::from_chars(text.data(), end, value);
    if (text.empty() || code == std::errc::invalid_argument) {
        error = "not an integer";
        return std::nullopt;
    }
    if (code == std::errc::result_out_of_range) {
        error = "out of range";
        return std::nullopt;
    }
    if (stop != end) {
        error = "trailing characters";
        return std::nullopt;
    }
    return value;
}

} // namespace

// A scan of the members compared as views: `find` makes a key text of its own for each look-up,
// and a call's argument has a handful of members.
const CallJson* callMember(const CallJson& object, const char* key)
{
    // The result points into object, so it is valid only while that object lives and stays
    // unchanged.
    if (!object.is_object()) {
        return nullptr;
    }
    const std::string_view wanted(key);
    for (const auto& [name, value] : object.get_ref<const CallJson::object_t&>()) {
        if (name == wanted) {
            return &value;
        }
    }
    return nullptr;
}

std::optional<int> callIntMember(const CallJson& object, const char* key)
{
    const auto* value = callMember(object, key);
    if (!value) {
        return std::nullopt;
    }
    // Integers beyond int are no window id, display or count.
    if (const auto* n = value->get_ptr<const std::uint64_t*>()) {
        return *n <= std::uint64_t(INT32_MAX) ? std::optional(int(*n)) : std::nullopt;
    }
    // The unsigned case has to come first, because get_ptr for the signed type also answers for
    // unsigned values: 18446744073709551615 would be read here as -1 and accepted.
    if (const auto* n = value->get_ptr<const std::int64_t*>()) {
        return *n >= INT32_MIN && *n <= INT32_MAX ? std::optional(int(*n)) : std::nullopt;
    }
    // Floating-point numbers end here too, so 4.0 is not taken as 4.
    return std::nullopt;
}

std::string mustBe(const char* key, const char* type)
{
    return std::string("\"") + key + "\" must be " + type;
}

CallJson callObjectOf(const CallJson& argument)
{
    if (argument.is_object()) {
        return argument;
    }
    if (argument.is_string()) {
        // With exceptions off, a text that doesn't parse gives a discarded value, which
        // is_object() rejects like any other non-map. Only one level is unwrapped: a text holding
        // a quoted JSON text gives null.
        auto parsed = CallJson::parse(argument.get<std::string>(), nullptr, false);
        if (parsed.is_object()) {
            return parsed;
        }
    }
    return CallJson();
}

std::optional<WindowType> windowTypeByName(const std::string& name)
{
    // Relies on the kinds counting up from 0 with Unknown as the highest; a kind placed after it
    // would not be found. The match is exact, including case.
    for (int i = 0; i <= int(WindowType::Unknown); ++i) {
        if (windowTypeName(WindowType(i)) == name) {
            return WindowType(i);
        }
    }
    return std::nullopt;
}

Decoded<int> decodeWindowIdArgument(const CallJson& argument)
{
    if (!argument.is_object()) {
        return std::string("the argument must be a map");
    }
    if (auto id = callIntMember(argument, "id")) {
        return *id;
    }
    return mustBe("id", "an integer");
}

Decoded<ConnectCall> decodeConnectArgument(const CallJson& argument)
{
    if (!argument.is_object()) {
        return std::string("the argument must be a map");
    }
    ConnectCall call;
    const auto* id = callMember(argument, "id");
    if (!id || !id->is_string()) {
        return mustBe("id", "a text");
    }
    call.id = id->get<std::string>();
    // The pointers lead into the local call, so the loop fills the value that is returned. A
    // missing flag fails the call just as one of another type does, and null or 1 does not count
    // as a boolean.
    const std::pair<const char*, bool*> flags[] = {
        {"isFileTransfer", &call.options.isFileTransfer},
        {"isViewCamera", &call.options.isViewCamera},
        {"isTerminal", &call.options.isTerminal},
        {"isTcpTunneling", &call.options.isTcpTunneling},
        {"isRDP", &call.options.isRDP},
    };
    for (const auto& [key, into] : flags) {
        const auto* flag = callMember(argument, key);
        if (!flag || !flag->is_boolean()) {
            return mustBe(key, "a boolean");
        }
        *into = flag->get<bool>();
    }
    // The optional values: absent or null is none, another type fails the call.
    auto optionalText = [&](const char* key, std::optional<std::string>& into) -> bool {
        const auto* value = callMember(argument, key);
        if (!value || value->is_null()) {
            return true;
        }
        if (!value->is_string()) {
            return false;
        }
        into = value->get<std::string>();
        return true;
    };
    auto optionalBool = [&](const char* key, std::optional<bool>& into) -> bool {
        const auto* value = callMember(argument, key);
        if (!value || value->is_null()) {
            return true;
        }
        if (!value->is_boolean()) {
            return false;
        }
        into = value->get<bool>();
        return true;
    };
    if (!optionalText("password", call.options.password)) {
        return mustBe("password", "a text or null");
    }
    if (!optionalBool("isSharedPassword", call.options.isSharedPassword)) {
        return mustBe("isSharedPassword", "a boolean or null");
    }
    // Goes through an optional of its own so that absent and null can become false, whereas
    // isSharedPassword stays empty in those cases.
    std::optional<bool> forceRelay;
    if (!optionalBool("forceRelay", forceRelay)) {
        return mustBe("forceRelay", "a boolean or null");
    }
    call.options.forceRelay = forceRelay.value_or(false);
    if (!optionalText("connToken", call.options.connToken)) {
        return mustBe("connToken", "a text or null");
    }
    return call;
}

Decoded<BumpMouseCall> decodeBumpMouseArgument(const CallJson& argument)
{
    if (!argument.is_object()) {
        return std::string("the argument must be a map");
    }
    // Both are read first, but with both missing the message names dx.
    const auto dx = callIntMember(argument, "dx"), dy = callIntMember(argument, "dy");
    if (!dx) {
        return mustBe("dx", "an integer");
    }
    if (!dy) {
        return mustBe("dy", "an integer");
    }
    return BumpMouseCall{*dx, *dy};
}

MoveTabCall decodeMoveTabArgument(const CallJson& argument)
{
    MoveTabCall call;
    // A value that isn't a text is split in its JSON form, so the number 7 becomes "7": window id
    // 7 and no further fields.
    const std::string text = argument.is_string() ? argument.get<std::string>() : argument.dump();
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Pushes a field before testing for the end, so fields[0] exists even for an empty text.
    // "4,77,,Main" gives "4", "77", "" and "Main"; fields after the fourth are ignored.
    while (true) {
        const auto comma = text.find(',', start);
        fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    std::string error;
    call.windowId = parseInt(fields[0], error);
    if (!call.windowId) {
        call.logLines.push_back("Failed to parse window id '" + text + "': " + error);
    }
    // A missing peer or session id becomes an empty text without a log line, unlike the window id
    // and the type.
    call.peerId = fields.size() > 1 ? fields[1] : std::string();
    call.sessionId = fields.size() > 2 ? fields[2] : std::string();
    if (fields.size() > 3) {
        call.type = windowTypeByName(fields[3]);
    }
    if (!call.type) {
        const std::string why = fields.size() > 3 ? "no window kind of that name" : "no fourth element";
        call.logLines.push_back("Failed to parse window type '" + text + "': " + why);
    }
    return call;
}

Decoded<OpenMonitorCall> decodeOpenMonitorArgument(const CallJson& argument)
{
    // A local copy that lives to the end of the function, which keeps the member pointers taken
    // from it below valid.
    const auto json = callObjectOf(argument);
    if (!json.is_object()) {
        return std::string("the argument must be a JSON map");
    }
    OpenMonitorCall call;
    const std::pair<const char*, int*> numbers[] = {
        {"window_id", &call.windowId},
        {"display", &call.display},
        {"display_count", &call.displayCount},
        {"window_type", &call.windowType},
    };
    for (const auto& [key, into] : numbers) {
        auto value = callIntMember(json, key);
        if (!value) {
            return mustBe(key, "an integer");
        }
        *into = *value;
    }
    const auto* peer = callMember(json, "peer_id");
    if (!peer || !peer->is_string()) {
        return mustBe("peer_id", "a text");
    }
    call.peerId = peer->get<std::string>();
    // The rectangle never fails the call: anything but a map leaves it unset, and an edge that is
    // missing or not a number counts as 0. {"l": 10, "r": 800} gives 10, 0, 800, 0.
    if (const auto* rect = callMember(json, "screen_rect"); rect && rect->is_object()) {
        auto edge = [&](const char* key) {
            const auto* e = callMember(*rect, key);
            return e && e->is_number() ? e->get<double>() : 0.0;
        };
        call.screenRect = ScreenRect{edge("l"), edge("t"), edge("r"), edge("b")};
    }
    return call;
}

std::optional<int> decodeRemoteWindowCoordsArgument(const CallJson& argument)
{
    // Only a text is taken: "7" gives 7, while the number 7 gives none. The reason from parseInt
    // is dropped.
    if (!argument.is_string()) {
        return std::nullopt;
    }
    std::string error;
    return parseInt(argument.get<std::string>(), error);
}

Decoded<ConnectStatus> decodeConnectStatus(const std::string& text)
{
    const auto json = CallJson::parse(text, nullptr, false);
    if (!json.is_object()) {
        return std::string("the connect status is no JSON object");
    }
    ConnectStatus status;
    // Presence is tested apart from the value because callIntMember answers none both for an
    // absent member and for one of the wrong type, and only the latter is an error here.
    if (const auto* count = callMember(json, "video_conn_count"); count && !count->is_null()) {
        auto value = callIntMember(json, "video_conn_count");
        if (!value) {
            return mustBe("video_conn_count", "an integer");
        }
        status.videoConnCount = *value;
    }
    if (const auto* num = callMember(json, "status_num"); num && !num->is_null()) {
        auto value = callIntMember(json, "status_num");
        if (!value) {
            return mustBe("status_num", "an integer");
        }
        status.statusNum = *value;
    }
    return status;
}

} // namespace ui
