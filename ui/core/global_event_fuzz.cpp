// Global event texts from the core: decoding, the named handlers and the fallback must take any
// bytes without crashing; bad events are logged and dropped.

#include "platform_ffi.h"

#include <control.h>
#include <ui_log.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// The host is never reached by event handling.
class NoHost final : public host::HostServices
{
public:
    host::MultiWindow& multiWindow() override { std::abort(); }
    std::unique_ptr<host::MainWindowControl> makeMainWindowControl(QWidget*) override { return nullptr; }
    std::unique_ptr<host::MethodChannel> makeHostChannel(QWidget*) override { return nullptr; }
    std::unique_ptr<host::MethodChannel> makeToolbarPanelChannel(QWidget*) override { return nullptr; }
    host::TextureRegistry& pixelBufferTextures() override { std::abort(); }
    host::TextureRegistry& gpuTextures() override { std::abort(); }
    host::ScreenProvider& screens() override { std::abort(); }
    host::KeepAwake& keepAwake() override { std::abort(); }
};

struct World
{
    std::shared_ptr<ui::ManualScheduler> scheduler = std::make_shared<ui::ManualScheduler>();
    NoHost host;
    std::unique_ptr<ui::UiInstance> instance;
    std::shared_ptr<ui::PlatformFFI::Handler> fallback;

    World()
    {
        // Quiet: every bad input logs a line.
        ui::log::addSink([](ui::log::Level, std::string_view, std::string_view) {});
        // The demo profile with its options in memory; replies come from the core's thread.
        standin_core::loadProfile("demo", {});
        standin_core::setCallRecording(false);
        scheduler->setBeforeEachStep([] { standin_core::drain(); });
        instance = std::make_unique<ui::UiInstance>(host, scheduler);
        auto& ffi = ui::platformFFI(*instance);
        instance->spawn(ffi.init("main"));
        scheduler->runUntilIdle();
        ffi.registerEventHandler("theme", "theme", [](const ui::PlatformFFI::Event& e) -> ui::Task<void> {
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
    static World world;
    standin_core::postText("main", std::string(reinterpret_cast<const char*>(data), size));
    world.scheduler->runUntilIdle();
    return 0;
}
