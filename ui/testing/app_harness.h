#pragma once

// Starts window kinds through the App's entry against the recording host and the scriptable
// core, in virtual time.

#include "fake_host.h"

#include <app_process.h>
#include <demo_core.h>

#include <memory>
#include <string>
#include <vector>

namespace ui::testing {

class AppHarness
{
public:
    AppHarness();
    ~AppHarness();

    // Runs the entry with these launch arguments; answers the instance it started.
    UiInstance& start(const std::vector<std::string>& args);
    // Runs what is due now.
    void run() { scheduler->runPending(); }
    void advance(std::int64_t ms) { scheduler->advance(ms); }
    void runUntilIdle() { scheduler->runUntilIdle(); }

    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    FakeHost host{*scheduler};
    demo_core::DemoCore core;
    AppProcess process;
    // The main-window control the newest instance was given.
    FakeMainWindowControl* control() const { return host.controls.empty() ? nullptr : host.controls.back(); }
};

// One instance bound to a scriptable core, for the helpers' tests.
class InstanceFixture
{
public:
    InstanceFixture();
    // Runs PlatformFFI init with the app type to its end.
    void init(const std::string& appType = "main");

    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    FakeHost host{*scheduler};
    demo_core::DemoCore core;
    std::unique_ptr<UiInstance> instance;
};

} // namespace ui::testing
