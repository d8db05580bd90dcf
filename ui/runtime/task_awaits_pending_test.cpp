// A core reply awaited inside a ui::Task, against the stand-in core: resumed on the instance's
// scheduler, never on a destroyed frame, and never by destroying one.

#include "task.h"
#include "ui_instance.h"

#include <control.h>
#include <fake_host.h>
#include <manual_executor.h>
#include <tarnwick_impl.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace ui {
namespace {

// A bare co_await of a Pending inside a Task has no await_transform to go through.
template <class P, class A>
concept Awaitable = requires(P& promise, A awaitable) { promise.await_transform(std::move(awaitable)); };
static_assert(!Awaitable<detail::Promise<void>, bridge::Pending<std::string>>);
static_assert(Awaitable<detail::Promise<void>, ReplyAwaiter<std::string>>);

// Marks its frame's end: set when the frame holding it is destroyed or finishes.
struct FrameEnd
{
    bool& ended;
    ~FrameEnd() { ended = true; }
};

class TaskAwaitsPending : public ::testing::Test
{
protected:
    void SetUp() override { standin_core::reset(); }
    void TearDown() override
    {
        instance.reset();
        for (const auto& fault : standin_core::reset().faults) {
            ADD_FAILURE() << "core fault: " << fault;
        }
    }

    // The typed API of the instance, held by its registry like the App's binding.
    bridge::TarnwickImpl& core()
    {
        auto made = bridge::TarnwickImpl::create(instance->bridgeInstance());
        EXPECT_TRUE(made) << made.error().message;
        auto holder = std::shared_ptr<bridge::TarnwickImpl>(std::move(made).value());
        instance->registry().put<bridge::TarnwickImpl>("", holder, true);
        return *holder;
    }

    // Waits for the core's thread, then runs what its posts made due.
    void settle()
    {
        standin_core::drain();
        scheduler->runUntilIdle();
    }

    Task<void> awaitMyId(bridge::TarnwickImpl& api, std::optional<std::string>& got, bool& ended)
    {
        FrameEnd end{ended};
        auto reply = co_await awaitReply(instance->scheduler(), *api.mainGetMyId());
        got = reply ? *reply : "failed: " + reply.error().message;
    }

    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    testing::FakeHost host{*scheduler};
    std::unique_ptr<UiInstance> instance = std::make_unique<UiInstance>(host, scheduler);
};

TEST_F(TaskAwaitsPending, ResumesOnTheSchedulerNotOnTheBridgeExecutor)
{
    standin_core::setAnswer("wire_main_get_my_id", standin_core::Answer::value(standin_core::CoreValue::text("42")));
    auto executor = std::make_shared<bridge::testing::ManualExecutor>();
    bridge::BridgeInstance bridgeInstance(executor);
    auto api = bridge::TarnwickImpl::create(bridgeInstance);
    ASSERT_TRUE(api);
    std::optional<std::string> got;
    bool ended = false;
    instance->spawn(awaitMyId(**api, got, ended));
    standin_core::drain();
    executor->runPending();
    EXPECT_FALSE(got) << "settled on the executor; the task waits for its scheduler";
    scheduler->runPending();
    EXPECT_EQ(got, "42");
    EXPECT_TRUE(ended);
}

TEST_F(TaskAwaitsPending, TheInstanceDestroyedWhileANeverAnsweredCallWaits)
{
    standin_core::setReplyMode("wire_main_get_my_id", standin_core::ReplyMode::Never);
    std::optional<std::string> got;
    bool ended = false;
    instance->spawn(awaitMyId(core(), got, ended));
    settle();
    EXPECT_FALSE(ended);
    // Frames first, then the binding, then the ports: the abandoned reply finds no frame to free.
    instance.reset();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(got);
}

TEST_F(TaskAwaitsPending, AReplyAfterItsTaskWasCancelled)
{
    standin_core::setReplyMode("wire_main_get_my_id", standin_core::ReplyMode::Manual);
    std::optional<std::string> got;
    bool ended = false;
    auto& api = core();
    {
        TaskSet tasks;
        tasks.spawn(awaitMyId(api, got, ended));
        settle();
    }
    EXPECT_TRUE(ended) << "cancelled: the frame is gone";
    const auto held = standin_core::heldPorts("wire_main_get_my_id");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(standin_core::postValue(held[0], standin_core::CoreValue::text("late")));
    settle();
    EXPECT_FALSE(got) << "the late reply resumed nothing";
}

TEST_F(TaskAwaitsPending, ASettledReplyGoesOnAtOnceAndFailuresArrive)
{
    standin_core::queueAnswer("wire_main_get_my_id", standin_core::Answer::failure("no id"));
    auto& api = core();
    std::optional<std::string> first;
    std::optional<std::string> second;
    bool ended = false;
    instance->spawn(awaitMyId(api, first, ended));
    settle();
    EXPECT_EQ(first, "failed: no id");

    auto pending = api.mainGetMyId();
    ASSERT_TRUE(pending);
    settle();
    ASSERT_TRUE(pending->isSettled());
    instance->spawn([](Scheduler& s, bridge::Pending<std::string> p, std::optional<std::string>& out) -> Task<void> {
        out = (co_await awaitReply(s, std::move(p))).value();
    }(*scheduler, *pending, second));
    EXPECT_EQ(second, "") << "resumed without a turn of the scheduler";
}

} // namespace
} // namespace ui
