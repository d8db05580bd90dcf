// Other windows' call arguments and the core's connect status from outside: every decoder takes
// any text, parsed as JSON where it parses and as a text otherwise, a "connect" argument's
// password and token never survive into the call line's redacted form, and the call line's
// writer prints what the redacted copy's dump printed.

#include "main_call_args.h"

#include <redact.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void decodeAll(const ui::CallJson& argument)
{
    (void)ui::decodeWindowIdArgument(argument);
    (void)ui::decodeBumpMouseArgument(argument);
    (void)ui::decodeMoveTabArgument(argument);
    (void)ui::decodeOpenMonitorArgument(argument);
    (void)ui::decodeRemoteWindowCoordsArgument(argument);
    const auto connect = ui::decodeConnectArgument(argument);
    // The call line is written straight from the argument: exactly the redacted copy's dump.
    const auto redacted = ui::redactJson(argument);
    if (ui::redactedDump(argument) != redacted.dump(-1, ' ', false, ui::CallJson::error_handler_t::replace)) {
        __builtin_trap();
    }
    if (!argument.is_object()) {
        return;
    }
    for (const char* secret : {"password", "connToken"}) {
        auto it = argument.find(secret);
        if (it != argument.end() && it->is_string() && !it->get<std::string>().empty() &&
            redacted.at(secret) != ui::kRedacted) {
            __builtin_trap();
        }
    }
    (void)connect;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    decodeAll(ui::CallJson(text));
    const auto parsed = ui::CallJson::parse(text, nullptr, false);
    if (!parsed.is_discarded()) {
        decodeAll(parsed);
    }
    (void)ui::decodeConnectStatus(text);
    return 0;
}
