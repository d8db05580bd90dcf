// Global event texts from the core: decoding, the named handlers and the fallback must take any
// bytes without crashing; bad events are logged and dropped.

#include "platform_ffi.h"

#include <control.h>
#include <fuzz_instance.h>
#include <ui_log.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

struct World : ui::testing::FuzzInstance
{
    // handleEvent reaches the fallback through a weak pointer it locks for each event, so this
    // member is what keeps the handler alive for as long as the world.
    std::shared_ptr<ui::PlatformFFI::Handler> fallback;

    World()
    {
        auto& ffi = ui::platformFFI(*instance);
        ffi.registerEventHandler("theme", "theme", [](const ui::PlatformFFI::Event& e) -> ui::Task<void> {
            // A dark value that is not a text makes get throw; handleEvent catches and logs that,
            // so the input still ends normally.
            if (auto it = e.find("dark"); it != e.end()) {
                (void)it->get<std::string>();
            }
            co_return;
        });
        ffi.registerEventHandler("load_recent_peers", "recent peer",
                                 [](const ui::PlatformFFI::Event& e) -> ui::Task<void> {
                                     (void)e.value("peers", std::string());
                                     co_return;
                                 });
        fallback = std::make_shared<ui::PlatformFFI::Handler>([](const ui::PlatformFFI::Event& e) -> ui::Task<void> {
            (void)e.dump();
            co_return;
        });
        ffi.setEventCallback(fallback);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built once and kept for every input, so the handlers and the recycled event tree carry over
    // from one input to the next.
    static World world;
    standin_core::postText("main", std::string(reinterpret_cast<const char*>(data), size));
    // Lets the posted event's tasks run before the next input arrives.
    world.scheduler->runUntilIdle();
    return 0;
}
