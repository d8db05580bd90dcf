/*
 * Ties app instances to a recording host and a scheduler stepped by hand. Windows launched through
 * the host re-enter the same process object via `host.entry`, so they become further instances
 * beside the first. Posted work, replies included, waits until a test steps the scheduler.
 */
#include "app_harness.h"

#include <platform_ffi.h>

namespace ui::testing {

std::shared_ptr<ManualScheduler> makeCoreScheduler()
{
    auto scheduler = std::make_shared<ManualScheduler>();
    scheduler->setBeforeEachStep([] { standin_core::drain(); });
    return scheduler;
}

AppHarness::AppHarness()
    : process(host, scheduler, [this] { return scheduler; })
{
    host.entry = [this](int argc, char** argv) { return process.entry(argc, argv); };
}

AppHarness::~AppHarness() = default;

UiInstance& AppHarness::start(const std::vector<std::string>& args)
{
    // `argv` points into these strings, so the vector has to be complete before the first pointer
    // is taken; growing it later would move them.
    std::vector<std::string> storage;
    storage.push_back("varno");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : storage) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    process.entry(int(storage.size()), argv.data());
    return *process.instances().back();
}

InstanceFixture::InstanceFixture()
    : instance(std::make_unique<UiInstance>(host, scheduler))
{}

void InstanceFixture::init(const std::string& appType)
{
    instance->spawn(platformFFI(*instance).init(appType));
    scheduler->runUntilIdle();
}

void InstanceFixture::hideSymbols(std::set<std::string> hidden)
{
    // A hidden name resolves to null, as a symbol the process lacks would.
    auto lookup = [hidden = std::move(hidden)](const char* name) -> void* {
        return hidden.contains(name) ? nullptr : bridge::processLookup()(name);
    };
    instance->registry().put<PlatformFFI>("", std::make_shared<PlatformFFI>(*instance, std::move(lookup)), true);
}

} // namespace ui::testing
