// Any JSON object as a "terminal_response" event: through the session root's routing, the field
// readers and the model's handling (held and written output, the emulator behind it), no crash.
// The first byte picks the view's state and whether the event is this terminal's.

#include "ffi.h"
#include "terminal_model.h"

#include <control.h>
#include <fuzz_instance.h>
#include <manual_frame_notifier.h>
#include <platform_ffi.h>
#include <ui_log.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

ui::Task<bool> refuse(QString)
{
    co_return false;
}

struct World : ui::testing::FuzzInstance
{
    std::shared_ptr<ui::FFI> root = ui::FFI::create(*instance);
    ui::terminal::testing::ManualFrameNotifier frames;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World world;
    if (size < 1) {
        return 0;
    }
    auto event = nlohmann::ordered_json::parse(reinterpret_cast<const char*>(data + 1),
                                               reinterpret_cast<const char*>(data + size), nullptr, false);
    if (!event.is_object()) {
        return 0;
    }
    (void)ui::getTerminalIdFromEvt(event);
    (void)ui::getExitCodeFromEvt(event);
    (void)ui::getSuccessFromEvt(event);
    {
        ui::TerminalModel model(*world.root, 1, world.frames, &refuse);
        world.root->registerTerminalModel(1, model);
        if (data[0] & 1) {
            model.terminal().resize(40, 10, 8, 16);
            world.frames.drawFrame();
        }
        if (data[0] & 2) {
            event["terminal_id"] = 1;
        }
        world.root->routeTerminalResponse(event);
        world.root->routeTerminalResponse(event);
        world.scheduler->runUntilIdle();
        world.root->unregisterTerminalModel(1);
    }
    // A frame after the model went finds it gone.
    world.frames.drawFrame();
    world.scheduler->runUntilIdle();
    return 0;
}
