// The peer's display events with fields of any kind: "peer_info", "sync_peer_info",
// "switch_display" and "follow_current_display" (the first byte picks one, the rest is the
// event's JSON object) through the session's dispatcher, which must end without a crash or an
// escaped exception, and never tell the core a size of 0 or less.

#include "testing/session_fuzz_world.h"

#include <control.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr const char* kNames[] = {"peer_info", "sync_peer_info", "switch_display", "follow_current_display"};
    static ui::testing::SessionFuzzWorld world;
    if (size == 0) {
        return 0;
    }
    auto event = nlohmann::ordered_json::parse(reinterpret_cast<const char*>(data) + 1,
                                               reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (!event.is_object()) {
        return 0;
    }
    event["name"] = kNames[data[0] % 4];
    // The sizes told to the core are checked below.
    standin_core::setCallRecording(true);
    standin_core::clearCalls();
    world.instance->spawn(world.dispatch(event));
    world.scheduler->runUntilIdle();
    for (const auto& call : standin_core::calls()) {
        if (call.symbol == "wire_session_set_size" &&
            (call.arguments.at(2).integer <= 0 || call.arguments.at(3).integer <= 0)) {
            std::abort();
        }
    }
    return 0;
}
