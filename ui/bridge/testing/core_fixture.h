#pragma once

// A UI instance on a manual executor over the stand-in core, reset before and after each test.
// At the end the core must have seen no fault, and every record, answer and external array it
// handed out must have come back, unless the test says how many it leaves.

#include "bridge_instance.h"
#include "control.h"
#include "manual_executor.h"
#include "tarnwick_impl.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace bridge::testing {

class CoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A test may set up again: the API refers to its instance, so it goes first.
        api.reset();
        standin_core::reset();
        instance = std::make_unique<BridgeInstance>(executor);
        auto made = TarnwickImpl::create(*instance, lookup());
        ASSERT_TRUE(made) << made.error().message;
        api = std::move(made).value();
    }

    void TearDown() override
    {
        api.reset();
        instance.reset();
        executor->runPending();
        const auto report = standin_core::reset();
        for (const auto& fault : report.faults) {
            ADD_FAILURE() << "core fault: " << fault;
        }
        EXPECT_EQ(report.unclaimedRecords, leftRecords) << "argument records never passed to the core";
        EXPECT_EQ(report.unfreedAnswers, leftAnswers) << "sync answers never freed";
        EXPECT_EQ(report.unreleasedArrays, 0u) << "external typed arrays never released";
    }

    // The process's symbols, minus the hidden ones.
    SymbolLookup lookup()
    {
        return [this](const char* name) -> void* {
            ++lookups[name];
            return hidden.contains(name) ? nullptr : processLookup()(name);
        };
    }

    // Lets the core threads post, then runs what reached the executor.
    void settle()
    {
        standin_core::drain();
        executor->runPending();
    }

    TarnwickPlatform& platform() { return api->platform(); }
    WireSlots& slots() { return api->platform().wire().slots(); }
    ArgumentConverters& convert() { return api->platform().converters(); }

    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::unique_ptr<BridgeInstance> instance;
    std::unique_ptr<TarnwickImpl> api;
    std::set<std::string> hidden;
    std::map<std::string, int> lookups;
    std::size_t leftRecords = 0;
    std::size_t leftAnswers = 0;
};

inline SessionId sessionFrom(const char* text)
{
    return *SessionId::parse(text);
}

} // namespace bridge::testing
