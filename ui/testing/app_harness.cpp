#include "app_harness.h"

#include <platform_ffi.h>

namespace ui::testing {

AppHarness::AppHarness()
    : process(host, scheduler, [this] { return scheduler; })
{
    process.setCoreBinding(core.binding());
    host.entry = [this](int argc, char** argv) { return process.entry(argc, argv); };
}

AppHarness::~AppHarness() = default;

UiInstance& AppHarness::start(const std::vector<std::string>& args)
{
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
{
    instance->registry().put<CoreBinding>("", std::make_shared<CoreBinding>(core.binding()), true);
}

void InstanceFixture::init(const std::string& appType)
{
    instance->spawn(platformFFI(*instance).init(appType));
    scheduler->runUntilIdle();
}

} // namespace ui::testing
