#pragma once

// Starts window kinds through the App's entry against the recording host and the stand-in core
// (demo profile), in virtual time. Core replies come from the core's threads: every step of the
// scheduler first waits for them, so they arrive before the clock moves on.

#include "fake_host.h"
#include "scripted_core.h"

#include <app_process.h>
#include <tarnwick_wire.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ui::testing {

// The tests' scheduler, waiting for the core's threads before each of its steps.
std::shared_ptr<ManualScheduler> makeCoreScheduler();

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

    // First: the core is reset before anything binds to it and outlives every instance.
    ScriptedCore core;
    std::shared_ptr<ManualScheduler> scheduler = makeCoreScheduler();
    FakeHost host{*scheduler};
    AppProcess process;
    // The main-window control the newest instance was given.
    FakeMainWindowControl* control() const { return host.controls.empty() ? nullptr : host.controls.back(); }
};

// One instance bound to the stand-in core, for the helpers' tests.
class InstanceFixture
{
public:
    InstanceFixture();
    // Runs PlatformFFI init with the app type to its end.
    void init(const std::string& appType = "main");
    // The instance's binding finds none of these symbols of the process.
    void hideSymbols(std::set<std::string> hidden);

    ScriptedCore core;
    std::shared_ptr<ManualScheduler> scheduler = makeCoreScheduler();
    FakeHost host{*scheduler};
    std::unique_ptr<UiInstance> instance;
};

} // namespace ui::testing
