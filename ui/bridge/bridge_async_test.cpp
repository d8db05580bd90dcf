/*
 * Issues asynchronous calls, has the core post replies to the ports recorded for them, and checks
 * what the returned Pending holds. A posted reply is only queued, so a test must run the executor
 * before it looks at the result. Most tests set the reply mode before the call, because they and
 * not the core decide when, or whether, an answer comes. The coroutine tests take the same path
 * with a suspended frame waiting on the Pending, and show that this frame goes away with its
 * instance.
 */
#include "core_fixture.h"

namespace bridge {
namespace {

using standin_core::Answer;
using standin_core::CoreValue;
using standin_core::ReplyMode;
using testing::CoreFixture;

class BridgeAsync : public CoreFixture
{
protected:
    // An async function with a text result.
    Result<Pending<std::string>, BridgeError> getConfig()
    {
        // The outer Result fails when the call cannot go out; the Pending inside carries the
        // outcome of the reply. The text conversion is dereferenced without a check, so a test
        // that uses this helper must leave new_uint_8_list_0 visible.
        return platform().callAsync<std::string>(slots().wire_cm_get_config, calls::cm_get_config, decodeText,
                                                 *convert().text("hide_cm"));
    }

    // Needs at least one recorded call that carries a port. The next call moves back() on, so a
    // test that needs an earlier port must save it first.
    std::int64_t lastPort() { return *standin_core::calls().back().port; }
};

TEST_F(BridgeAsync, ImmediateReplySettlesOnceOnTheExecutor)
{
    standin_core::setAnswer("wire_cm_get_config", Answer::value(CoreValue::text("true")));
    auto pending = getConfig();
    ASSERT_TRUE(pending);
    int settled = 0;
    pending->then([&](const Result<std::string, BridgeError>& r) {
        ++settled;
        EXPECT_EQ(r.value(), "true");
    });
    // Without this, the zero below could simply mean that the core had not answered yet.
    standin_core::drain();
    EXPECT_EQ(settled, 0) << "settles on the executor, not on the core thread";
    executor->runPending();
    EXPECT_EQ(settled, 1);
    EXPECT_FALSE(standin_core::postValue(lastPort(), CoreValue::text("again"))) << "the port closed at its first post";
    executor->runPending();
    EXPECT_EQ(settled, 1);
}

TEST_F(BridgeAsync, FirstMessages)
{
    struct Case
    {
        const char* name;
        CoreValue message;
        Result<std::string, BridgeError> want;
    };
    // A failure sent by the core keeps its own code, such as E42. A reply that the bridge cannot
    // accept gets the code BRIDGE and a message that starts with the symbol. [2] is a well-formed
    // stream end, but it fails here because a single-reply call needs a value.
    const Case cases[] = {
        {"item", CoreValue::list({CoreValue::int32(0), CoreValue::text("v")}), std::string("v")},
        {"item under a 64-bit first item", CoreValue::list({CoreValue::int64(0), CoreValue::text("w")}),
         std::string("w")},
        {"failure keeps code, message and details",
         CoreValue::list({CoreValue::int32(1), CoreValue::text("E42"), CoreValue::text("denied"), CoreValue::int32(3)}),
         BridgeError{"E42", "denied", Value::int32(3)}},
        {"stream end first fails", CoreValue::list({CoreValue::int32(2)}),
         BridgeError{"BRIDGE", "wire_cm_get_config: expected [0, value] or [1, code, message, details], got [2]", {}}},
        {"wrong result type fails", CoreValue::list({CoreValue::int32(0), CoreValue::int32(1)}),
         BridgeError{"BRIDGE", "wire_cm_get_config: expected a text, got a 32-bit integer", {}}},
        {"unknown first item fails", CoreValue::list({CoreValue::int32(5), CoreValue::null()}),
         BridgeError{
             "BRIDGE",
             "wire_cm_get_config: expected [0, value], [1, code, message, details] or [2], got 5 in a list of 2 "
             "items",
             {}}},
        {"a null item fails", CoreValue::listWithNullItem(),
         BridgeError{"BRIDGE",
                     "wire_cm_get_config: expected a reply list that begins with an integer, got a list of 1 items",
                     {}}},
    };
    standin_core::setReplyMode("wire_cm_get_config", ReplyMode::Manual);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh call, because a port closes at its first message.
        auto pending = getConfig();
        ASSERT_TRUE(pending);
        // The port takes malformed messages too; their refusal shows only in the outcome, after
        // the executor has run.
        EXPECT_TRUE(standin_core::postMessage(lastPort(), c.message));
        executor->runPending();
        auto outcome = pending->peek();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, c.want);
    }
}

TEST_F(BridgeAsync, MissingSymbolFailsAtOnce)
{
    hidden = {"wire_cm_get_config"};
    auto pending = getConfig();
    ASSERT_FALSE(pending);
    EXPECT_EQ(pending.error(), (BridgeError{"BRIDGE", "wire_cm_get_config: symbol not found in the process", {}}));
    EXPECT_TRUE(standin_core::calls().empty());
    // getConfig() converts "hide_cm" before callAsync looks up the hidden symbol, so that one
    // record exists but never reaches the core.
    leftRecords = 1;
}

TEST_F(BridgeAsync, NeverAnsweredStaysPending)
{
    standin_core::setReplyMode("wire_cm_get_config", ReplyMode::Never);
    auto pending = getConfig();
    ASSERT_TRUE(pending);
    settle();
    // A day on the executor's clock shows that no timeout settles the call.
    executor->advance(std::chrono::hours(24));
    EXPECT_FALSE(pending->isSettled());
}

TEST_F(BridgeAsync, PortsAreProcessWideAndIncreasing)
{
    standin_core::setReplyMode("wire_cm_get_config", ReplyMode::Manual);
    auto first = getConfig();
    const auto firstPort = lastPort();
    auto second = getConfig();
    EXPECT_GT(lastPort(), firstPort);
    EXPECT_GT(firstPort, 0);
    // The replies arrive in reverse order, the later port first, so the values below prove that
    // replies are matched by port and not by arrival.
    EXPECT_TRUE(standin_core::postValue(lastPort(), CoreValue::text("2")));
    EXPECT_TRUE(standin_core::postValue(firstPort, CoreValue::text("1")));
    executor->runPending();
    EXPECT_EQ(first->peek()->value(), "1");
    EXPECT_EQ(second->peek()->value(), "2");
}

TEST_F(BridgeAsync, DestroyedInstanceClosesItsPortsAndItsResultsNeverSettle)
{
    standin_core::setReplyMode("wire_cm_get_config", ReplyMode::Manual);
    auto pending = getConfig();
    const auto port = lastPort();
    bool called = false;
    pending->then([&](const auto&) { called = true; });
    // The api was created on the instance, so it goes first. The Pending outlives both and stays
    // unsettled instead of turning into a failure.
    api.reset();
    instance.reset();
    EXPECT_FALSE(standin_core::postValue(port, CoreValue::text("late")));
    executor->runPending();
    EXPECT_FALSE(pending->isSettled());
    EXPECT_FALSE(called);
}

TEST_F(BridgeAsync, PostFunctionRefusesNullAndUnknownPorts)
{
    auto post = standin_core::storedPostFunction();
    ASSERT_NE(post, nullptr);
    EXPECT_FALSE(post(1 << 30, nullptr));
    // The second call passes a real message, so it is the port number, 2^50, that gets refused.
    WireValue value{};
    EXPECT_FALSE(post(std::int64_t{1} << 50, &value));
}

// A helper written as a coroutine resumes on the instance's executor with the core's answer. Its
// frame holds `witness` (a parameter) until the frame is destroyed.
Pending<std::string> twoAnswers(TarnwickPlatform& platform,
                                [[maybe_unused]] std::shared_ptr<const int> witness = nullptr)
{
    // The platform and its slots are held by reference across both waits, so the frame must not
    // resume after the platform is gone.
    auto& slots = platform.wire().slots();
    auto first = platform.callAsync<std::string>(slots.wire_cm_get_config, calls::cm_get_config, decodeText,
                                                 *platform.converters().text("a"));
    // With no call under way there is nothing to await, so the error becomes the outcome of the
    // Pending that the caller already holds.
    if (!first) {
        co_return first.error();
    }
    // The frame is suspended here until the executor delivers the reply. The second call below
    // cannot go out earlier.
    auto a = co_await *first;
    if (!a) {
        co_return a.error();
    }
    auto second = platform.callAsync<std::string>(slots.wire_cm_get_config, calls::cm_get_config, decodeText,
                                                  *platform.converters().text("b"));
    auto b = co_await *second;
    if (!b) {
        co_return b.error();
    }
    co_return *a + "+" + *b;
}

TEST_F(BridgeAsync, CoroutinesAwaitReplies)
{
    standin_core::setReplyMode("wire_cm_get_config", ReplyMode::Manual);
    // The coroutine runs at once up to its first co_await, so one call is recorded before the
    // executor has run anything.
    auto both = twoAnswers(platform());
    EXPECT_FALSE(both.isSettled());
    ASSERT_EQ(standin_core::calls().size(), 1u);
    ASSERT_TRUE(standin_core::postValue(lastPort(), CoreValue::text("one")));
    executor->runPending();
    EXPECT_FALSE(both.isSettled());
    ASSERT_EQ(standin_core::calls().size(), 2u) << "the second call goes out only after the first answer";
    // lastPort() now gives the port of the second call, which the coroutine made while
    // runPending() resumed it.
    ASSERT_TRUE(standin_core::postValue(lastPort(), CoreValue::text("two")));
    executor->runPending();
    ASSERT_TRUE(both.isSettled());
    EXPECT_EQ(both.peek()->value(), "one+two");
}

TEST_F(BridgeAsync, CoroutineWaitingOnAClosedPortIsDestroyedWithTheInstance)
{
    standin_core::setReplyMode("wire_cm_get_config", ReplyMode::Never);
    auto witness = std::make_shared<const int>(0);
    // The shared pointer is moved into the coroutine, which leaves the frame as its only owner.
    // The weak pointer therefore expires exactly when the frame is destroyed.
    const std::weak_ptr<const int> frameHolds = witness;
    auto both = twoAnswers(platform(), std::move(witness));
    settle();
    EXPECT_FALSE(frameHolds.expired()) << "the frame waits for the first answer";
    ASSERT_EQ(standin_core::calls().size(), 1u);
    api.reset();
    instance.reset();
    EXPECT_FALSE(both.isSettled());
    // Without ASan too: the frame is gone, and the core holds no answer or array for it.
    EXPECT_TRUE(frameHolds.expired()) << "the coroutine frame outlived its instance";
    EXPECT_EQ(standin_core::liveAnswers(), 0u);
    EXPECT_EQ(standin_core::releasedArrays(), 0u);
    EXPECT_EQ(standin_core::calls().size(), 1u) << "the second call never went out";
}

} // namespace
} // namespace bridge
