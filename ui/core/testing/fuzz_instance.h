#pragma once

// A UI instance for fuzz targets: bound to the stand-in core's demo profile (options in memory,
// replies from the core's thread) in virtual time, quiet, with host services it never reaches
// (every use aborts).

#include "platform_ffi.h"

#include <control.h>
#include <host_services.h>
#include <ui_log.h>

#include <cstdlib>
#include <memory>

namespace ui::testing {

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
    host::DeepLinks& deepLinks() override { std::abort(); }
};

struct FuzzInstance
{
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    NoHost host;
    std::unique_ptr<UiInstance> instance;

    FuzzInstance()
    {
        // Quiet: every bad input logs a line.
        log::addSink([](log::Level, std::string_view, std::string_view) {});
        standin_core::loadProfile("demo", {});
        standin_core::setCallRecording(false);
        scheduler->setBeforeEachStep([] { standin_core::drain(); });
        instance = std::make_unique<UiInstance>(host, scheduler);
        instance->spawn(platformFFI(*instance).init("main"));
        scheduler->runUntilIdle();
    }
};

} // namespace ui::testing
