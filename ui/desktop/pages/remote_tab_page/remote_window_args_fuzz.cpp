// The session windows' launch parameters and call arguments from outside: every decoder takes
// any text, parsed as JSON where it parses and as a text otherwise. An accepted new session
// names a peer, and a session id that survives is a lower-case UUID.

#include "remote_window_args.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool lowerCaseUuid(const std::string& text)
{
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

void checkSession(const ui::SessionTabArgs& args)
{
    if (args.sessionId && !lowerCaseUuid(args.sessionId->toString())) {
        __builtin_trap();
    }
}

void decodeAll(const ui::CallJson& argument)
{
    checkSession(ui::decodeSessionWindowLaunch(argument));
    const auto added = ui::decodeNewSessionArgument(argument);
    if (const auto* args = std::get_if<ui::SessionTabArgs>(&added)) {
        if (args->id.empty()) {
            __builtin_trap();
        }
        checkSession(*args);
    }
    (void)ui::decodePeerIdArgument(argument);
    (void)ui::decodeDisplaySessionArgument(argument);
    (void)ui::decodeCachedSessionDataArgument(argument);
    (void)ui::decodeFullscreenArgument(argument);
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
    return 0;
}
