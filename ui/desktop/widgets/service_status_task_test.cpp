/*
 * Drives the task with scripted core answers and a hand-run scheduler, then reads back what it
 * wrote to the global state, its own flag or its status key. Where an ignored field must be told
 * from an applied one, a known value is set before the run.
 */
#include "service_status_task.h"

#include <app_harness.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(ServiceStatusTask, StatusNumbers)
{
    struct Case
    {
        std::string status;
        SvcStatus want;
    };
    // Each run starts from ready, so "unchanged" reads as ready.
    for (const auto& c : std::vector<Case>{
             {R"({"status_num":0})", SvcStatus::connecting},
             {R"({"status_num":-1})", SvcStatus::notReady},
             {R"({"status_num":1})", SvcStatus::ready},
             {R"({"status_num":2})", SvcStatus::notReady},
             {R"({})", SvcStatus::ready},
             {R"({"status_num":"0"})", SvcStatus::ready},
             {"not json", SvcStatus::ready},
         }) {
        testing::InstanceFixture f;
        f.init();
        f.core.answer("mainGetConnectStatus", c.status);
        stateGlobal(*f.instance).svcStatus.set(SvcStatus::ready);
        ServiceStatusTask task(*f.instance);
        f.scheduler->runPending();
        EXPECT_EQ(stateGlobal(*f.instance).svcStatus.get(), c.want) << c.status;
    }
}

TEST(ServiceStatusTask, PublicServerAndTheCountOnlyFromAnInteger)
{
    struct Case
    {
        std::string status;
        int count;
        bool publicServer;
    };
    // In the second case the text "2" is no integer, so the count stays 7 while the flag still
    // turns false. The last case has a good count but no `status_num`: the run ends before the
    // second call, so the count stays 7 and the flag keeps its initial true.
    for (const auto& c : std::vector<Case>{
             {R"({"status_num":1,"video_conn_count":2})", 2, false},
             {R"({"status_num":1,"video_conn_count":"2"})", 7, false},
             {R"({"status_num":1})", 7, false},
             {R"({"video_conn_count":2})", 7, true},
         }) {
        testing::InstanceFixture f;
        f.init();
        f.core.answer("mainGetConnectStatus", c.status);
        f.core.answer("mainIsUsingPublicServer", false);
        // None of the answers carries a 7, so reading it back means that the count was not
        // touched.
        stateGlobal(*f.instance).videoConnectionCount.set(7);
        ServiceStatusTask task(*f.instance);
        EXPECT_TRUE(task.usingPublicServer.get()) << "true until the first answer";
        f.scheduler->runPending();
        EXPECT_EQ(stateGlobal(*f.instance).videoConnectionCount.get(), c.count) << c.status;
        EXPECT_EQ(task.usingPublicServer.get(), c.publicServer) << c.status;
    }
}

TEST(ServiceStatusTask, EverySecondUntilItGoes)
{
    testing::InstanceFixture f;
    f.init();
    auto task = std::make_unique<ServiceStatusTask>(*f.instance);
    f.scheduler->runPending();
    f.scheduler->advance(3000);
    // One run at once and one each at 1000, 2000 and 3000 ms make four.
    EXPECT_EQ(f.core.callCount("mainGetConnectStatus"), 4u);
    // Destroying the task cancels its timer, so three more seconds add no call.
    task.reset();
    f.scheduler->advance(3000);
    EXPECT_EQ(f.core.callCount("mainGetConnectStatus"), 4u);
}

TEST(ServiceStatusTask, TheLineItShows)
{
    testing::InstanceFixture f;
    f.init();
    auto stopped = std::make_shared<Rx<bool>>(false);
    // The constructor looks the flag up once, so it must be registered before the task is made.
    f.instance->registry().put<Rx<bool>>("stop-service", stopped);
    ServiceStatusTask task(*f.instance);
    auto& status = stateGlobal(*f.instance).svcStatus;
    const std::vector<std::pair<SvcStatus, std::string>> keys = {{SvcStatus::connecting, "connecting_status"},
                                                                 {SvcStatus::notReady, "not_ready_status"},
                                                                 {SvcStatus::ready, "Ready"}};
    for (const auto& [value, key] : keys) {
        status.set(value);
        EXPECT_EQ(task.statusKey(), key);
    }
    // The status is still ready from the loop's last round, so this shows the stop flag winning
    // over it.
    stopped->set(true);
    EXPECT_EQ(task.statusKey(), "Service is not running") << "before any status";
}

} // namespace
} // namespace ui
