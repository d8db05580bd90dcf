/*
 * Checks the mapping between percents and positions, the snap, the limits and the delayed write.
 * The mapping checks call the static functions directly; the rest build a Controls fixture, move
 * its scheduler forward by hand instead of waiting, and compare the calls the core recorded with
 * the percents announced. Answers and failures are set up before the step that reads them, since
 * they decide which branch of the load or the apply runs.
 */
#include "custom_scale_controls.h"

#include <app_harness.h>
#include <canvas_model.h>
#include <control.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

using testing::InstanceFixture;

TEST(CustomScaleMapping, PercentsPositionsAndSnap)
{
    EXPECT_EQ(CustomScaleControls::mapPosToPercent(0.0), 5);
    EXPECT_EQ(CustomScaleControls::mapPosToPercent(1.0), 1000);
    // Exact comparison works here because 95/95 is exactly 1. 550 goes through a rounded quotient
    // and a sum, so it is compared with a tolerance.
    EXPECT_EQ(CustomScaleControls::mapPercentToPos(100), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(CustomScaleControls::mapPercentToPos(550), 2.0 / 3.0);
    EXPECT_EQ(CustomScaleControls::mapPercentToPos(5), 0.0);
    EXPECT_EQ(CustomScaleControls::mapPercentToPos(1000), 1.0);
    EXPECT_EQ(CustomScaleControls::mapPercentToPos(1), 0.0) << "clamped first";

    struct Case
    {
        double pos;
        int percent;
    };
    // 0.338 and 0.328 lie within 0.006 of one third and become 100. 0.327 lies outside and gives 5
    // + 0.981 * 95 = 98.195, rounded to 98; 0.5 gives 100 + 225 = 325. The last two are clamped to
    // the ends first.
    const std::vector<Case> cases = {{0.338, 100}, {0.328, 100}, {0.34, 109}, {0.327, 98},
                                     {0.5, 325},   {-0.2, 5},    {1.4, 1000}};
    for (const auto& c : cases) {
        EXPECT_EQ(CustomScaleControls::mapPosToPercent(CustomScaleControls::snapNormalizedPos(c.pos)), c.percent)
            << c.pos;
    }
    EXPECT_EQ(CustomScaleControls::snapNormalizedPos(0.338), 1.0 / 3.0) << "the thumb moves to one third";
    EXPECT_EQ(CustomScaleControls::snapNormalizedPos(0.34), 0.34);
}

// Controls over a standalone canvas model of a session, against the stand-in core.
struct Controls
{
    Controls()
    {
        // The canvas model takes *fx.instance, so the fixture is initialised before it is built.
        fx.init("main");
        canvas = std::make_unique<CanvasModel>(*fx.instance, session);
        // Any style other than custom makes an apply take the branch that switches the style.
        fx.core.answer("sessionGetViewStyle", "adaptive");
    }
    CustomScaleControls& make()
    {
        controls = std::make_unique<CustomScaleControls>(*fx.instance, session, *canvas,
                                                         [this](int percent) { changes.push_back(percent); });
        return *controls;
    }
    std::vector<std::string> calls(std::initializer_list<std::string_view> methods) const
    {
        return fx.core.callsOf(methods);
    }
    std::string sid() const { return session.toString(); }

    // Members are destroyed in reverse order: the controls go before the canvas they refer to, and
    // the canvas before the fixture that holds the instance.
    InstanceFixture fx;
    bridge::SessionId session = bridge::SessionId::randomV4();
    std::unique_ptr<CanvasModel> canvas;
    std::unique_ptr<CustomScaleControls> controls;
    std::vector<int> changes;
};

TEST(CustomScaleMapping, NudgesStopAtTheLimitsAndAnUnchangedMoveDoesNothing)
{
    Controls c;
    auto& controls = c.make();
    // The nudge from 1000 would give 1001 and is clamped back, however often it is repeated.
    for (int i = 0; i < 3; ++i) {
        controls.onSliderChanged(1.0);
        controls.nudgeScale(+1);
    }
    EXPECT_EQ(controls.percent(), 1000);
    controls.onSliderChanged(0.0);
    controls.nudgeScale(-1);
    EXPECT_EQ(controls.percent(), 5);
    EXPECT_EQ(controls.position(), 0.0);

    c.changes.clear();
    controls.onSliderChanged(0.0);
    // -3.0 is clamped to 0.0 before the comparison, so it equals the current position.
    controls.onSliderChanged(-3.0);
    EXPECT_TRUE(c.changes.empty()) << "the same percent at the same position";
    // 0.001 maps to 5 + 0.003 * 95 = 5.285, which still rounds to 5.
    controls.onSliderChanged(0.001);
    EXPECT_EQ(c.changes, std::vector<int>{5}) << "the same percent at a new position is taken";
    EXPECT_EQ(controls.position(), 0.001);
}

TEST(CustomScaleApply, ABurstStoresOnce300msAfterTheLastChange)
{
    Controls c;
    auto& controls = c.make();
    for (int i = 1; i <= 10; ++i) {
        controls.onSliderChanged(0.34 + i * 0.01);
        // 250 ms is shorter than the delay, so each next change restarts it. After the loop 250 ms
        // have passed since the last change; 49 more make 299 and the final one reaches 300.
        c.fx.scheduler->advance(250);
    }
    EXPECT_TRUE(c.calls({"sessionSetUiOption"}).empty());
    ASSERT_EQ(c.changes.size(), 10u) << "each change is announced at once";
    const int last = c.changes.back();
    EXPECT_EQ(last, CustomScaleControls::mapPosToPercent(0.44));

    c.fx.scheduler->advance(49);
    EXPECT_TRUE(c.calls({"sessionSetUiOption"}).empty());
    c.fx.scheduler->advance(1);
    c.fx.scheduler->runUntilIdle();
    const std::string s = c.sid();
    EXPECT_EQ(
        c.calls({"sessionSetUiOption", "sessionSetViewStyle"}),
        (std::vector<std::string>{"sessionSetUiOption(" + s + ", custom_scale_percent, " + std::to_string(last) + ")",
                                  "sessionSetViewStyle(" + s + ", custom)"}));
    EXPECT_EQ(c.calls({"sessionGetViewStyle"}).size(), 2u) << "the apply's check, then the canvas model's update";
    EXPECT_EQ(c.changes.size(), 11u);
    EXPECT_EQ(c.changes.back(), last) << "announced once more after the apply";

    // Already custom: no switch.
    c.fx.core.answer("sessionGetViewStyle", "custom");
    // The last percent was 244, so this nudge applies 243. The core now answers custom, so the
    // option is stored a second time while the number of style switches stays at one.
    controls.nudgeScale(-1);
    c.fx.scheduler->advance(300);
    c.fx.scheduler->runUntilIdle();
    EXPECT_EQ(c.calls({"sessionSetUiOption"}).size(), 2u);
    EXPECT_EQ(c.calls({"sessionSetViewStyle"}).size(), 1u);
    EXPECT_EQ(controls.percent(), last - 1);
}

TEST(CustomScaleApply, DisposalDropsAPendingApply)
{
    Controls c;
    c.make().nudgeScale(+1);
    c.fx.scheduler->advance(100);
    c.controls.reset();
    // Well past the 300 ms delay, so an apply that had survived the reset would have run by now.
    c.fx.scheduler->advance(1000);
    c.fx.scheduler->runUntilIdle();
    EXPECT_TRUE(c.calls({"sessionSetUiOption", "sessionSetViewStyle"}).empty());
}

TEST(CustomScaleApply, FailuresLogAndKeepTheirValues)
{
    testing::LogCapture log;
    Controls c;
    // The initial load reads through sessionGetUiOption, so this failure leaves the default of 100
    // in place.
    c.fx.core.fail("sessionGetUiOption", "no session");
    auto& controls = c.make();
    controls.loadInitial();
    c.fx.scheduler->runUntilIdle();
    EXPECT_TRUE(log.mentions("[CustomScale] Failed to get initial value: no session"));
    EXPECT_EQ(controls.percent(), 100);

    // The store is the first step of an apply. Its failure ends the coroutine before the style
    // switch and the second announcement, which leaves the single announcement made by the nudge
    // itself.
    c.fx.core.fail("sessionSetUiOption", "refused");
    controls.nudgeScale(+1);
    c.fx.scheduler->advance(300);
    c.fx.scheduler->runUntilIdle();
    EXPECT_TRUE(log.mentions("[CustomScale] Apply failed: refused"));
    EXPECT_EQ(controls.percent(), 101) << "the shown percent stays";
    EXPECT_EQ(c.changes, std::vector<int>{101}) << "no announcement after a failed apply";
    EXPECT_TRUE(c.calls({"sessionSetViewStyle"}).empty());
}

TEST(CustomScaleApply, TheStoredPercentIsReadFirst)
{
    Controls c;
    // The option is text in percent. It reaches the controls as the factor 5.5 and ends at 1/3 +
    // 450/900 * 2/3 = 2/3.
    c.fx.core.answer("sessionGetUiOption", "550");
    auto& controls = c.make();
    controls.loadInitial();
    c.fx.scheduler->runUntilIdle();
    EXPECT_EQ(controls.percent(), 550);
    EXPECT_DOUBLE_EQ(controls.position(), 2.0 / 3.0);
}

} // namespace
} // namespace ui
