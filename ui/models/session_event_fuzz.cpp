// Session events from the core: any JSON object, of any name and with fields of any kind, through
// the session's dispatcher and its "msgbox" handling must end without a crash or an escaped
// exception; a failing handler only logs.

#include "testing/session_fuzz_world.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ui::testing::SessionFuzzWorld world;
    auto event = nlohmann::ordered_json::parse(reinterpret_cast<const char*>(data),
                                               reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (!event.is_object()) {
        return 0;
    }
    world.instance->spawn(world.dispatch(event));
    world.instance->spawn(world.root->ffiModel.handleMsgBox(event, world.root->sessionId));
    world.scheduler->runUntilIdle();
    return 0;
}
