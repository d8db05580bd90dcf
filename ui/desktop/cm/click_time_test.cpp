/*
 * Checks the click-time rule first as a plain comparison, then through the whole coroutine on a
 * clock the tests move by hand. The core's call counts show which path the gate took, and a
 * counter in the action shows whether it ran.
 */
#include "card_rules.h"
#include "click_time.h"

#include "testing/card_fixture.h"

#include <task_runner.h>

#include <gtest/gtest.h>

namespace ui::cm {
namespace {

using testing::CardFixture;

TEST(CmClickTime, TheRuleIsStrictlyMoreThan120)
{
    // At a press of 10000 a click at 9879 passes and one at 9880 does not; a click after the press
    // gives a negative distance and is refused too.
    EXPECT_TRUE(clickAccepted(10000, 10000 - 121));
    EXPECT_FALSE(clickAccepted(10000, 10000 - 120));
    EXPECT_FALSE(clickAccepted(10000, 10000 + 5));
}

TEST(CmClickTime, TheActionRunsAfter120MsOnlyWhenTheClickTimeLiesMoreThan120Before)
{
    struct Case
    {
        std::int64_t before;
        bool runs;
    };
    for (const Case c : {Case{121, true}, Case{120, false}, Case{5000, true}, Case{0, false}}) {
        SCOPED_TRACE(c.before);
        CardFixture f;
        f.clickTimeBefore(c.before);
        f.advance(10000);
        int ran = 0;
        testing::startTask(*f.instance, checkClickTime(*f.instance, 7, [&ran] { ++ran; }));
        // 119 ms and then 1 ms more land on either side of the delay's end, so a shorter wait
        // would fail here.
        f.advance(119);
        EXPECT_EQ(ran, 0) << "not before 120 ms";
        f.advance(1);
        EXPECT_EQ(ran, c.runs ? 1 : 0);
        EXPECT_EQ(f.core.callCount("cmCheckClickTime"), 1u);
        EXPECT_EQ(f.core.callCount("cmGetClickTime"), 1u);
        const auto calls = f.core.calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "cmCheckClickTime(7)"), calls.end());
    }
}

TEST(CmClickTime, RemoteModificationAllowedRunsAtOnceWithoutACoreCall)
{
    CardFixture f;
    f.allowRemoteModification();
    // Drops calls made during set-up, so the zero counts below speak for the gate alone.
    f.core.clearCalls();
    int ran = 0;
    testing::startTask(*f.instance, checkClickTime(*f.instance, 7, [&ran] { ++ran; }));
    // The clock has not moved: the action ran inside the start itself.
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(f.core.callCount("cmCheckClickTime"), 0u);
    EXPECT_EQ(f.core.callCount("cmGetClickTime"), 0u);
}

TEST(CmClickTime, TwoQuickClicksMakeTwoChecksAndAFailedReadDropsTheAction)
{
    CardFixture f;
    f.clickTimeBefore(500);
    f.advance(10000);
    int ran = 0;
    testing::startTask(*f.instance, checkClickTime(*f.instance, 3, [&ran] { ++ran; }));
    // The second check starts during the first one's wait. Each keeps its own press time and
    // delay, so they end at 120 and 150 ms, both within the 230 ms that pass.
    f.advance(30);
    testing::startTask(*f.instance, checkClickTime(*f.instance, 3, [&ran] { ++ran; }));
    f.advance(200);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(f.core.callCount("cmCheckClickTime"), 2u);
    EXPECT_EQ(f.core.callCount("cmGetClickTime"), 2u);

    f.core.fail("cmGetClickTime", "no time");
    testing::startTask(*f.instance, checkClickTime(*f.instance, 3, [&ran] { ++ran; }));
    f.advance(200);
    EXPECT_EQ(ran, 2);
}

} // namespace
} // namespace ui::cm
